package riskserver;

import java.io.IOException;
import java.io.PrintStream;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * Reference risk server on the loopback interface. Token exchanges go to any path but the
 * admin and console ones; "/udid/sa-m" takes situation reports. Admin paths:
 * GET /admin/requests (all records kept, as JSON), GET /admin/situations (the reports alone),
 * GET /admin/last, GET /admin/count, GET /admin/retention, POST /admin/behave?mode=..&times=N
 * (times -1: from now on), POST /admin/reset. The risk console is under /console/; backends ask
 * GET /api/verdict?token=... .
 * Only requests addressed to the server's own loopback address and port are answered, and a
 * state change comes only by POST, never from another origin.
 */
public final class RiskServer implements AutoCloseable {
  static final int MAX_URI_CHARS = 8192;
  static final int MAX_EXCHANGE_BYTES = 16 * 1024 * 1024;

  private final HttpFront http;
  private final Exchanges exchanges;
  private final Console console;
  private final VerdictApi verdicts;

  private RiskServer(int port, Retention retention, Store store) throws IOException {
    exchanges = new Exchanges(retention, store);
    console = new Console(exchanges::records);
    verdicts = new VerdictApi(exchanges::records, exchanges::owner);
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
    Object answer;
    switch (command) {
      case "requests":
        answer = exchanges.records();
        break;
      case "situations": {
        List<Map<String, Object>> situations = new ArrayList<>();
        for (Map<String, Object> record : exchanges.records()) {
          if ("situation".equals(record.get("kind"))) situations.add(record);
        }
        answer = situations;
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
      java.nio.file.Path jar = java.nio.file.Paths.get(RiskServer.class.getProtectionDomain().getCodeSource().getLocation().toURI());
      database = jar.resolveSibling("risk-server.db").toString();
    }
    Store.Retention retention = new Store.Retention(Long.parseLong(options.getOrDefault("retain-days", "0")),
        Long.parseLong(options.getOrDefault("retain-records", "0")));
    try {
      return Store.open(database, retention);
    } catch (java.sql.SQLException e) {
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
    static final Retention DEFAULT = new Retention(100_000, 256L * 1024 * 1024);
    final int records;
    final long bytes;

    Retention(int records, long bytes) {
      this.records = records;
      this.bytes = bytes;
    }
  }

  /** Keeps what each exchange carried, in arrival order, and whom each token was issued to. */
  static final class Exchanges implements AutoCloseable {
    final Behaviour.Plan plan = new Behaviour.Plan();
    private final Retention retention;
    private final Store store; // null: memory only
    private final Map<String, List<Map<String, Object>>> byDevice = new HashMap<>();
    private long storeErrors;
    private final ArrayDeque<Map<String, Object>> records = new ArrayDeque<>();
    private final Map<String, String> tokenOwners = new HashMap<>();
    private long keptBytes;
    private long droppedRecords;
    private long droppedBytes;
    private long seq;

    Exchanges(Retention retention, Store store) {
      this.retention = retention;
      this.store = store;
      if (store == null) return;
      try {
        seq = store.lastSeq();
        for (Map<String, Object> record : store.newest(retention.records)) hold(record);
      } catch (java.sql.SQLException e) {
        throw new IllegalStateException("cannot read the database: " + e.getMessage(), e);
      }
    }

    @Override public void close() {
      if (store != null) store.close();
    }

    /** The installation identifier a record belongs to: its own "K58", or the owner of a report's token. */
    @SuppressWarnings("unchecked")
    static String deviceOf(Map<String, Object> record) {
      Object data = record.get("data");
      if (data instanceof Map) {
        String id = ((Map<String, String>) data).get("K58");
        return id == null || id.isEmpty() ? null : id;
      }
      return record.get("device") instanceof String ? (String) record.get("device") : null;
    }

    synchronized List<Map<String, Object>> records() {
      return new ArrayList<>(records);
    }

    synchronized Map<String, Object> retention() {
      Map<String, Object> out = new LinkedHashMap<>();
      out.put("maxRecords", retention.records);
      out.put("maxBytes", retention.bytes);
      out.put("records", records.size());
      out.put("bytes", keptBytes);
      out.put("droppedRecords", droppedRecords);
      out.put("droppedBytes", droppedBytes);
      if (store != null) {
        try {
          out.put("stored", store.summary());
        } catch (java.sql.SQLException e) {
          out.put("stored", Map.of("error", e.getMessage()));
        }
        out.put("storeErrors", storeErrors);
      }
      return out;
    }

    synchronized void reset() {
      records.clear();
      tokenOwners.clear();
      byDevice.clear();
      if (store != null) {
        try {
          store.clear();
        } catch (java.sql.SQLException e) {
          storeErrors++;
          System.err.println("risk-server: cannot clear the database: " + e.getMessage());
        }
      }
      keptBytes = 0;
      droppedRecords = 0;
      droppedBytes = 0;
      seq = 0;
      plan.reset();
    }

    synchronized String owner(String token) {
      return tokenOwners.get(token);
    }

    // What a record holds, by the bytes the exchange carried (its body and its unpacked payload).
    private static long size(Map<String, Object> record) {
      long body = record.get("bodyBytes") instanceof Number ? ((Number) record.get("bodyBytes")).longValue() : 0;
      long payload = record.get("payloadBytes") instanceof Number ? ((Number) record.get("payloadBytes")).longValue() : 0;
      return 512 + Math.max(body, payload);
    }

    private synchronized void keep(Map<String, Object> record) {
      record.put("seq", ++seq);
      hold(record);
      if (store == null) return;
      String device = deviceOf(record);
      try {
        store.save(record, device, device == null ? null : deviceRow(device));
      } catch (java.sql.SQLException e) {
        storeErrors++;
        System.err.println("risk-server: cannot store exchange " + seq + ": " + e.getMessage());
      }
    }

    // In memory: the newest records within the bound, whom each token was issued to, each device's records.
    private void hold(Map<String, Object> record) {
      records.addLast(record);
      keptBytes += size(record);
      // The oldest go first; the newest record stays even when it alone is over the size.
      while (records.size() > 1 && (records.size() > retention.records || keptBytes > retention.bytes)) {
        Map<String, Object> dropped = records.removeFirst();
        if (dropped.get("token") != null) tokenOwners.remove(dropped.get("token"));
        String owner = deviceOf(dropped);
        List<Map<String, Object>> own = owner == null ? null : byDevice.get(owner);
        if (own != null && !own.isEmpty() && own.get(0) == dropped) {
          own.remove(0); // the oldest record overall is its device's oldest too
          if (own.isEmpty()) byDevice.remove(owner);
        }
        long bytes = size(dropped);
        keptBytes -= bytes;
        droppedRecords++;
        droppedBytes += bytes;
      }
      String device = deviceOf(record);
      if (device == null) return;
      byDevice.computeIfAbsent(device, id -> new ArrayList<>()).add(record);
      if (record.get("token") != null && record.get("data") instanceof Map) tokenOwners.put((String) record.get("token"), device);
    }

    // The device's row as it is stored: its times and its verdict now.
    private Map<String, Object> deviceRow(String id) {
      ConsoleData data = new ConsoleData(Catalogue.get(), byDevice.getOrDefault(id, List.of()));
      ConsoleData.Device device = data.find(id);
      if (device == null) return null;
      Map<String, Object> verdict = data.verdict(device);
      Map<String, Object> row = new LinkedHashMap<>();
      row.put("firstSeen", device.firstSeen);
      row.put("lastSeen", device.lastSeen);
      row.put("verdict", verdict.get("verdict"));
      row.put("score", verdict.get("score"));
      row.put("detail", verdict);
      return row;
    }

    HttpFront.Response handle(HttpFront.Request request) {
      Map<String, Object> record = new LinkedHashMap<>();
      Behaviour behaviour = plan.next();
      record.put("time", System.currentTimeMillis());
      record.put("path", request.uri.getPath());
      record.put("behaviour", behaviour.mode.name().toLowerCase());
      TokenExchange.Outcome outcome;
      try {
        outcome = TokenExchange.answer(request.uri, request.body, behaviour, record, this::owner);
      } catch (IllegalArgumentException e) {
        outcome = TokenExchange.Outcome.rejected(400, "the query is not URL-encoded", record);
        record.put("failureCode", FailureCode.NOT_DECIPHERED);
      }
      keep(record);
      HttpFront.Response response = outcome.closeConnection ? HttpFront.Response.dropped()
          : new HttpFront.Response(outcome.status, outcome.body);
      response.delayMs = behaviour.delayMs;
      return response;
    }
  }
}
