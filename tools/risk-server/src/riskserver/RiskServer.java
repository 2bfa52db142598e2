package riskserver;

import java.io.IOException;
import java.io.PrintStream;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.sql.SQLException;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * Reference risk server on the loopback interface. Token exchanges go to any path but the
 * admin and console ones; "/udid/sa-m" takes situation reports. Admin paths:
 * GET /admin/requests (the newest records held, 1,000 or limit=N, as JSON), GET /admin/situations (the reports alone),
 * GET /admin/last, GET /admin/count, GET /admin/retention, POST /admin/behave?mode=..&times=N
 * (times -1: from now on), POST /admin/reset. The risk console is under /console/; backends ask
 * GET /api/verdict?token=... .
 * Only requests addressed to the server's own loopback address and port are answered, and a
 * state change comes only by POST, never from another origin.
 */
public final class RiskServer implements AutoCloseable {
  static final int MAX_URI_CHARS = 8192;
  static final int MAX_EXCHANGE_BYTES = 16 * 1024 * 1024;
  static final int ADMIN_LIMIT = 1000; // records in an admin answer unless limit= says otherwise
  static final int MAX_ADMIN_LIMIT = 10_000;

  private final HttpFront http;
  private final Exchanges exchanges;
  private final Console console;
  private final VerdictApi verdicts;

  private RiskServer(int port, Retention retention, Store store) throws IOException {
    exchanges = new Exchanges(retention, store);
    console = new Console(exchanges::read);
    verdicts = new VerdictApi(exchanges);
    http = new HttpFront(port, MAX_EXCHANGE_BYTES, this::route);
  }

  /** Starts on 127.0.0.1; port 0 picks a free one. */
  public static RiskServer start(int port) throws IOException {
    return start(port, Retention.DEFAULT);
  }

  static RiskServer start(int port, Retention retention) throws IOException {
    return new RiskServer(port, retention, null);
  }

  /** With a store: what it holds is read back first (within the memory bound), and every new record is stored. */
  static RiskServer start(int port, Retention retention, Store store) throws IOException {
    return new RiskServer(port, retention, store);
  }

  public int port() {
    return http.port();
  }

  public String baseUrl() {
    return "http://127.0.0.1:" + port();
  }

  /** Queues a behaviour for the next `times` exchanges (-1: for every later one). */
  public void behave(Map<String, String> settings, int times) {
    exchanges.plan.add(Behaviour.parse(settings), times);
  }

  public void reset() {
    exchanges.reset();
  }

  public List<Map<String, Object>> records() {
    return exchanges.records();
  }

  int openConnections() {
    return http.openConnections();
  }

  @Override public void close() {
    http.close();
    exchanges.close();
  }

  private HttpFront.Response route(HttpFront.Request request) {
    String misdirected = misdirected(request);
    if (misdirected != null) return HttpFront.Response.text(403, misdirected + "\n");
    String path = request.uri.getPath();
    if (path == null) return HttpFront.Response.text(400, "Bad Request: no path\n");
    if (path.startsWith("/admin/")) return admin(request, path.substring("/admin/".length()));
    if (path.equals("/console")) {
      HttpFront.Response moved = new HttpFront.Response(301, new byte[0]);
      moved.headers.put("Location", "/console/");
      return moved;
    }
    if (path.startsWith("/console/")) return console.handle(request, path.substring("/console/".length()));
    if (path.equals("/api/verdict")) return verdicts.handle(request);
    if ("POST".equals(request.method)) return exchanges.handle(request);
    return HttpFront.Response.text(405, "POST only\n");
  }

  // Why a request is not for this server: another Host (a rebound name), or a state change
  // sent by a page of another origin. Null when it is.
  private String misdirected(HttpFront.Request request) {
    String self = "127.0.0.1:" + port();
    if (!self.equals(request.header("host"))) return "this server answers only requests addressed to " + self;
    if ("GET".equals(request.method) || "HEAD".equals(request.method)) return null;
    String origin = request.header("origin");
    if (origin != null && !origin.equals("http://" + self)) return "no state change from the origin " + origin;
    if ("cross-site".equals(request.header("sec-fetch-site"))) return "no state change from another site";
    return null;
  }

  private HttpFront.Response admin(HttpFront.Request request, String command) {
    Map<String, String> query;
    try {
      query = parseQuery(request.uri.getRawQuery());
    } catch (IllegalArgumentException e) {
      return HttpFront.Response.text(400, "the query is not URL-encoded\n");
    }
    boolean changes = command.equals("behave") || command.equals("reset");
    String method = changes ? "POST" : "GET";
    if (!method.equals(request.method)) return HttpFront.Response.text(405, method + " only\n");
    int limit;
    try {
      limit = Integer.parseInt(query.getOrDefault("limit", String.valueOf(ADMIN_LIMIT)));
    } catch (NumberFormatException e) {
      limit = -1;
    }
    if (limit < 1 || limit > MAX_ADMIN_LIMIT) return HttpFront.Response.text(400, "limit is from 1 to " + MAX_ADMIN_LIMIT + "\n");
    Object answer;
    switch (command) {
      case "requests":
        answer = newest(exchanges.records(), limit);
        break;
      case "situations": {
        List<Map<String, Object>> situations = new ArrayList<>();
        for (Map<String, Object> record : exchanges.records()) {
          if ("situation".equals(record.get("kind"))) situations.add(record);
        }
        answer = newest(situations, limit);
        break;
      }
      case "last": {
        List<Map<String, Object>> all = exchanges.records();
        answer = all.isEmpty() ? new LinkedHashMap<>() : all.get(all.size() - 1);
        break;
      }
      case "count":
        answer = Map.of("count", exchanges.records().size());
        break;
      case "retention":
        answer = exchanges.retention();
        break;
      case "behave":
        try {
          behave(query, Integer.parseInt(query.getOrDefault("times", "1")));
        } catch (IllegalArgumentException e) {
          return HttpFront.Response.text(400, "bad behaviour: " + e.getMessage() + "\n");
        }
        answer = Map.of("queued", true);
        break;
      case "reset":
        reset();
        answer = Map.of("reset", true);
        break;
      default:
        return HttpFront.Response.text(404, "unknown admin path\n");
    }
    HttpFront.Response response = new HttpFront.Response(200, (Json.write(answer) + "\n").getBytes(StandardCharsets.UTF_8));
    response.headers.put("Content-Type", "application/json");
    return response;
  }

  // The newest `limit` records, oldest first: an answer's size stays bounded however much is held.
  private static List<Map<String, Object>> newest(List<Map<String, Object>> records, int limit) {
    return records.size() <= limit ? records : new ArrayList<>(records.subList(records.size() - limit, records.size()));
  }

  /** Throws IllegalArgumentException for a malformed escape. */
  static Map<String, String> parseQuery(String raw) {
    Map<String, String> query = new LinkedHashMap<>();
    if (raw == null || raw.isEmpty()) return query;
    for (String pair : raw.split("&")) {
      int equals = pair.indexOf('=');
      String name = equals < 0 ? pair : pair.substring(0, equals);
      String value = equals < 0 ? "" : pair.substring(equals + 1);
      query.put(URLDecoder.decode(name, StandardCharsets.UTF_8), URLDecoder.decode(value, StandardCharsets.UTF_8));
    }
    return query;
  }

  private static void usage(PrintStream out) {
    out.println("usage: risk-server [--port N] [--keep-records N] [--keep-mib N] [--database FILE|memory|jdbc:postgresql://...]"
        + " [--retain-days N] [--retain-records N]");
    out.println("       risk-server --decode-local TOKEN [--app-key KEY]");
    out.println("       risk-server --decode-request BODY_FILE --query QUERY [--app-key KEY]");
    out.println("       risk-server --open-snapshot BASE64 --app-key KEY [--text TEXT]");
    out.println("       risk-server --send-situation URL --app-key KEY [--alg gm] [--package NAME] [--sdk-version V]"
        + "   (the document on standard input)");
  }

  public static void main(String[] args) throws Exception {
    Map<String, String> options = new HashMap<>();
    for (int i = 0; i < args.length; i++) {
      boolean known = args[i].matches("--(port|keep-records|keep-mib|database|retain-days|retain-records|decode-local|decode-request|query|app-key|open-snapshot|text|send-situation|alg|package|sdk-version)");
      if (!known || i + 1 >= args.length) {
        usage(System.err);
        System.exit(2);
      }
      options.put(args[i].substring(2), args[++i]);
    }
    String appKey = options.get("app-key");
    if (options.containsKey("decode-local")) {
      Map<String, Object> decoded = LocalTokenDecoder.decode(options.get("decode-local"), appKey);
      System.out.println(Json.write(decoded));
      System.exit(decoded.containsKey("error") ? 1 : 0);
    }
    if (options.containsKey("decode-request")) {
      Map<String, Object> decoded = RequestDecoder.decode(
          java.nio.file.Files.readAllBytes(java.nio.file.Paths.get(options.get("decode-request"))),
          options.getOrDefault("query", ""), appKey);
      System.out.println(Json.writeIndented(decoded));
      System.exit(decoded.containsKey("error") ? 1 : 0);
    }
    if (options.containsKey("open-snapshot") || options.containsKey("send-situation")) {
      if (appKey == null) {
        usage(System.err);
        System.exit(2);
      }
      System.exit(options.containsKey("open-snapshot") ? openSnapshot(options, appKey) : sendSituation(options, appKey));
    }
    Retention retention = new Retention(Integer.parseInt(options.getOrDefault("keep-records", String.valueOf(Retention.DEFAULT.records))),
        Long.parseLong(options.getOrDefault("keep-mib", String.valueOf(Retention.DEFAULT.bytes >> 20))) << 20);
    Store store = openStore(options);
    RiskServer server = start(Integer.parseInt(options.getOrDefault("port", "0")), retention, store);
    Runtime.getRuntime().addShutdownHook(new Thread(server::close));
    System.out.println("risk-server listening on " + server.baseUrl());
    System.out.println("risk console at " + server.baseUrl() + "/console/");
    System.out.println("records stored in " + (store == null ? "memory only" : store.address()));
    System.out.flush();
    Thread.currentThread().join();
  }

  // The database of --database: by default an SQLite file beside the server's jar; "memory" keeps nothing.
  private static Store openStore(Map<String, String> options) throws Exception {
    String database = options.get("database");
    if ("memory".equals(database)) return null;
    if (database == null) {
      Path jar = Paths.get(RiskServer.class.getProtectionDomain().getCodeSource().getLocation().toURI());
      database = jar.resolveSibling("risk-server.db").toString();
    }
    Store.Retention retention = new Store.Retention(Long.parseLong(options.getOrDefault("retain-days", "0")),
        Long.parseLong(options.getOrDefault("retain-records", "0")));
    try {
      return Store.open(database, retention);
    } catch (SQLException e) {
      System.err.println("risk-server: cannot open the database " + database + ": " + e.getMessage());
      System.exit(1);
      return null;
    }
  }

  private static int openSnapshot(Map<String, String> options, String appKey) {
    Map<String, Object> opened = SealedSnapshot.open(appKey, options.getOrDefault("text", ""), options.get("open-snapshot"));
    System.out.println(Json.writeIndented(opened));
    return opened.containsKey("error") ? 1 : 0;
  }

  private static int sendSituation(Map<String, String> options, String appKey) throws IOException {
    byte[] document = System.in.readAllBytes();
    ExchangeClient.Answer answer = ExchangeClient.send(options.get("send-situation"), appKey, options.get("alg"),
        options.getOrDefault("package", ExchangeClient.DEFAULT_PACKAGE),
        options.getOrDefault("sdk-version", ExchangeClient.DEFAULT_VERSION), document, 10000);
    if (answer.code != 0) {
      System.out.println("no answer: code " + answer.code + " (HTTP status " + answer.httpStatus + ")");
      return 1;
    }
    System.out.println(answer.text());
    return 0;
  }

  /** How much the server keeps of its exchanges: the newest records within a count and a size. */
  static final class Retention {
    static final Retention DEFAULT = new Retention(100_000, 1024L * 1024 * 1024);
    final int records;
    final long bytes;

    Retention(int records, long bytes) {
      this.records = records;
      this.bytes = bytes;
    }
  }
}
