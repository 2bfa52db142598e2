package riskserver;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

/**
 * Reference risk server on the loopback interface. Token exchanges go to any path but the
 * admin and console ones; "/udid/sa-m" takes situation reports. Admin paths:
 * GET /admin/requests (all records as JSON), GET /admin/situations (the reports alone),
 * GET /admin/last, GET /admin/count, POST /admin/behave?mode=..&times=N (times -1: from now on),
 * POST /admin/reset. The risk console is under /console/.
 */
public final class RiskServer implements AutoCloseable {
  static final int MAX_URI_CHARS = 8192;
  static final int MAX_EXCHANGE_BYTES = 16 * 1024 * 1024;
  // The JDK's server reads it once, when its first server is made. Without it every answer on a
  // reused connection waits about 40 ms: the body's segment is held back (Nagle) until the
  // client's delayed acknowledgement of the headers' segment.
  private static final String NODELAY = "sun.net.httpserver.nodelay";

  private final HttpServer http;
  private final ExecutorService workers;
  private final Exchanges exchanges = new Exchanges();
  private final Console console = new Console(exchanges::records);

  private RiskServer(HttpServer http, ExecutorService workers) {
    this.http = http;
    this.workers = workers;
  }

  /** Starts on 127.0.0.1; port 0 picks a free one. */
  public static RiskServer start(int port) throws IOException {
    if (System.getProperty(NODELAY) == null) System.setProperty(NODELAY, "true");
    HttpServer http = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), port), 64);
    ExecutorService workers = Executors.newCachedThreadPool(runnable -> {
      Thread thread = new Thread(runnable, "risk-server");
      thread.setDaemon(true);
      return thread;
    });
    RiskServer server = new RiskServer(http, workers);
    http.createContext("/", server::route);
    http.setExecutor(workers);
    http.start();
    return server;
  }

  public int port() {
    return http.getAddress().getPort();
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

  @Override public void close() {
    http.stop(0);
    workers.shutdownNow();
  }

  private void route(HttpExchange exchange) throws IOException {
    try {
      if (exchange.getRequestURI().toString().length() > MAX_URI_CHARS) {
        reply(exchange, 414, ("the address is longer than " + MAX_URI_CHARS + " characters\n").getBytes(StandardCharsets.UTF_8));
        return;
      }
      String path = exchange.getRequestURI().getPath();
      if (path.startsWith("/admin/")) {
        admin(exchange, path.substring("/admin/".length()));
      } else if (path.equals("/console")) {
        exchange.getResponseHeaders().set("Location", "/console/");
        reply(exchange, 301, new byte[0]);
      } else if (path.startsWith("/console/")) {
        console.handle(exchange, path.substring("/console/".length()));
      } else if ("POST".equals(exchange.getRequestMethod())) {
        exchanges.handle(exchange);
      } else {
        reply(exchange, 405, "POST only\n".getBytes(StandardCharsets.UTF_8));
      }
    } catch (RuntimeException e) {
      // The cause goes to the server's own output, not to the client.
      System.err.println("risk-server: " + exchange.getRequestMethod() + " " + exchange.getRequestURI().getPath() + ": " + e);
      reply(exchange, 500, "internal error\n".getBytes(StandardCharsets.UTF_8));
    } finally {
      exchange.close();
    }
  }

  private void admin(HttpExchange exchange, String command) throws IOException {
    Map<String, String> query;
    try {
      query = parseQuery(exchange.getRequestURI().getRawQuery());
    } catch (IllegalArgumentException e) {
      reply(exchange, 400, "the query is not URL-encoded\n".getBytes(StandardCharsets.UTF_8));
      return;
    }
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
      case "behave":
        try {
          behave(query, Integer.parseInt(query.getOrDefault("times", "1")));
        } catch (IllegalArgumentException e) {
          reply(exchange, 400, ("bad behaviour: " + e.getMessage() + "\n").getBytes(StandardCharsets.UTF_8));
          return;
        }
        answer = Map.of("queued", true);
        break;
      case "reset":
        reset();
        answer = Map.of("reset", true);
        break;
      default:
        reply(exchange, 404, "unknown admin path\n".getBytes(StandardCharsets.UTF_8));
        return;
    }
    exchange.getResponseHeaders().set("Content-Type", "application/json");
    reply(exchange, 200, (Json.write(answer) + "\n").getBytes(StandardCharsets.UTF_8));
  }

  static void reply(HttpExchange exchange, int status, byte[] body) throws IOException {
    exchange.sendResponseHeaders(status, body.length == 0 ? -1 : body.length);
    if (body.length == 0) return;
    try (OutputStream out = exchange.getResponseBody()) {
      out.write(body);
    }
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
    out.println("usage: risk-server [--port N]");
    out.println("       risk-server --decode-local TOKEN [--app-key KEY]");
    out.println("       risk-server --decode-request BODY_FILE --query QUERY [--app-key KEY]");
    out.println("       risk-server --open-snapshot BASE64 --app-key KEY [--text TEXT]");
    out.println("       risk-server --send-situation URL --app-key KEY [--alg gm] [--package NAME] [--sdk-version V]"
        + "   (the document on standard input)");
  }

  public static void main(String[] args) throws Exception {
    Map<String, String> options = new HashMap<>();
    for (int i = 0; i < args.length; i++) {
      boolean known = args[i].matches("--(port|decode-local|decode-request|query|app-key|open-snapshot|text|send-situation|alg|package|sdk-version)");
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
    RiskServer server = start(Integer.parseInt(options.getOrDefault("port", "0")));
    Runtime.getRuntime().addShutdownHook(new Thread(server::close));
    System.out.println("risk-server listening on " + server.baseUrl());
    System.out.println("risk console at " + server.baseUrl() + "/console/");
    System.out.flush();
    Thread.currentThread().join();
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

  /** Keeps what each exchange carried, in arrival order, and whom each token was issued to. */
  static final class Exchanges {
    final Behaviour.Plan plan = new Behaviour.Plan();
    private final List<Map<String, Object>> records = new ArrayList<>();
    private final Map<String, String> tokenOwners = new HashMap<>();

    synchronized List<Map<String, Object>> records() {
      return new ArrayList<>(records);
    }

    synchronized void reset() {
      records.clear();
      tokenOwners.clear();
      plan.reset();
    }

    synchronized String owner(String token) {
      return tokenOwners.get(token);
    }

    @SuppressWarnings("unchecked")
    private synchronized void keep(Map<String, Object> record) {
      record.put("seq", records.size() + 1);
      records.add(record);
      Object token = record.get("token");
      Object data = record.get("data");
      if (token != null && data instanceof Map) {
        String device = ((Map<String, String>) data).get("K58");
        if (device != null && !device.isEmpty()) tokenOwners.put((String) token, device);
      }
    }

    void handle(HttpExchange exchange) throws IOException {
      Map<String, Object> record = new LinkedHashMap<>();
      Behaviour behaviour = plan.next();
      record.put("time", System.currentTimeMillis());
      record.put("path", exchange.getRequestURI().getPath());
      record.put("behaviour", behaviour.mode.name().toLowerCase());
      byte[] body = Console.readLimited(exchange.getRequestBody(), MAX_EXCHANGE_BYTES);
      if (body == null) {
        reply(exchange, 413, ("the body is larger than " + MAX_EXCHANGE_BYTES + " bytes\n").getBytes(StandardCharsets.UTF_8));
        return;
      }
      TokenExchange.Outcome outcome;
      try {
        outcome = TokenExchange.answer(exchange.getRequestURI(), body, behaviour, record, this::owner);
      } catch (IllegalArgumentException e) {
        outcome = TokenExchange.Outcome.rejected(400, "the query is not URL-encoded", record);
        record.put("failureCode", FailureCode.NOT_DECIPHERED);
      }
      keep(record);
      if (behaviour.delayMs > 0) sleep(behaviour.delayMs);
      if (outcome.closeConnection) return; // closing without a status line drops the connection
      reply(exchange, outcome.status, outcome.body);
    }

    private static void sleep(long ms) {
      try {
        Thread.sleep(ms);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
    }
  }
}
