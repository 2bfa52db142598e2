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
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

/**
 * Reference risk server on the loopback interface. Token exchanges go to any path but the
 * admin ones; "/udid/sa-m" takes situation reports. Admin paths:
 * GET /admin/requests (all records as JSON), GET /admin/last, GET /admin/count,
 * POST /admin/behave?mode=..&times=N (times -1: from now on), POST /admin/reset.
 */
public final class RiskServer implements AutoCloseable {
  private final HttpServer http;
  private final ExecutorService workers;
  private final Exchanges exchanges = new Exchanges();

  private RiskServer(HttpServer http, ExecutorService workers) {
    this.http = http;
    this.workers = workers;
  }

  /** Starts on 127.0.0.1; port 0 picks a free one. */
  public static RiskServer start(int port) throws IOException {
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
      String path = exchange.getRequestURI().getPath();
      if (path.startsWith("/admin/")) {
        admin(exchange, path.substring("/admin/".length()));
      } else if ("POST".equals(exchange.getRequestMethod())) {
        exchanges.handle(exchange);
      } else {
        reply(exchange, 405, "POST only\n".getBytes(StandardCharsets.UTF_8));
      }
    } catch (RuntimeException e) {
      reply(exchange, 500, (e + "\n").getBytes(StandardCharsets.UTF_8));
    } finally {
      exchange.close();
    }
  }

  private void admin(HttpExchange exchange, String command) throws IOException {
    Map<String, String> query = parseQuery(exchange.getRequestURI().getRawQuery());
    Object answer;
    switch (command) {
      case "requests":
        answer = exchanges.records();
        break;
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
  }

  public static void main(String[] args) throws Exception {
    int port = 0;
    String localToken = null;
    String appKey = null;
    for (int i = 0; i < args.length; i++) {
      boolean hasValue = i + 1 < args.length;
      if (args[i].equals("--port") && hasValue) {
        port = Integer.parseInt(args[++i]);
      } else if (args[i].equals("--decode-local") && hasValue) {
        localToken = args[++i];
      } else if (args[i].equals("--app-key") && hasValue) {
        appKey = args[++i];
      } else {
        usage(System.err);
        System.exit(2);
      }
    }
    if (localToken != null) {
      Map<String, Object> decoded = LocalTokenDecoder.decode(localToken, appKey);
      System.out.println(Json.write(decoded));
      System.exit(decoded.containsKey("error") ? 1 : 0);
    }
    RiskServer server = start(port);
    Runtime.getRuntime().addShutdownHook(new Thread(server::close));
    System.out.println("risk-server listening on " + server.baseUrl());
    System.out.flush();
    Thread.currentThread().join();
  }

  /** Keeps what each exchange carried, in arrival order. */
  static final class Exchanges {
    final Behaviour.Plan plan = new Behaviour.Plan();
    private final List<Map<String, Object>> records = new ArrayList<>();

    synchronized List<Map<String, Object>> records() {
      return new ArrayList<>(records);
    }

    synchronized void reset() {
      records.clear();
      plan.reset();
    }

    private synchronized void keep(Map<String, Object> record) {
      record.put("seq", records.size() + 1);
      records.add(record);
    }

    void handle(HttpExchange exchange) throws IOException {
      Map<String, Object> record = new LinkedHashMap<>();
      Behaviour behaviour = plan.next();
      record.put("path", exchange.getRequestURI().getPath());
      record.put("behaviour", behaviour.mode.name().toLowerCase());
      TokenExchange.Outcome outcome =
          TokenExchange.answer(exchange.getRequestURI(), exchange.getRequestBody().readAllBytes(), behaviour, record);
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
