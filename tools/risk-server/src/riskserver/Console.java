package riskserver;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Function;

/**
 * The risk console under /console/: one page with its script and style (served from the jar, no
 * outside resources), and the JSON behind it under /console/api/. Bad input is answered with a
 * 4xx and {"error": "..."}.
 */
final class Console {
  static final int MAX_FORM_BYTES = 256 * 1024;
  private static final int DEFAULT_PAGE_SIZE = 50;
  private static final int MAX_ID_IN_MESSAGE = 80;
  private static final Map<String, String> ASSETS = Map.of(
      "", "text/html; charset=utf-8",
      "console.js", "text/javascript; charset=utf-8",
      "console.css", "text/css; charset=utf-8");
  private static final Map<String, String> ASSET_FILES = Map.of(
      "", "console.html", "console.js", "console.js", "console.css", "console.css");

  /** Runs a query on the console's view while the records stand still. */
  interface Reader {
    <T> T read(Function<ConsoleData, T> query);
  }

  private final Reader view;

  Console(Reader view) {
    this.view = view;
  }

  /** A request the console refuses, with the status and the message it answers. */
  static final class Refusal extends Exception {
    final int status;

    Refusal(int status, String message) {
      super(message, null, false, false);
      this.status = status;
    }
  }

  HttpFront.Response handle(HttpFront.Request exchange, String path) {
    try {
      if (path.equals("api/export")) return export(exchange);
      if (path.startsWith("api/")) return answerJson(200, api(exchange, path.substring("api/".length())));
      return asset(exchange, path);
    } catch (Refusal refusal) {
      return error(refusal);
    }
  }

  static HttpFront.Response error(Refusal refusal) {
    Map<String, Object> error = new LinkedHashMap<>();
    error.put("error", refusal.getMessage());
    return answerJson(refusal.status, error);
  }

  private HttpFront.Response asset(HttpFront.Request exchange, String name) throws Refusal {
    String type = ASSETS.get(name);
    if (type == null) throw new Refusal(404, "no console page " + quoteShort(name));
    requireMethod(exchange, "GET");
    String text = Catalogue.resource(ASSET_FILES.get(name));
    if (text == null) throw new Refusal(404, "the server was built without its console page");
    HttpFront.Response response = new HttpFront.Response(200, text.getBytes(StandardCharsets.UTF_8));
    response.headers.put("Content-Type", type);
    securityHeaders(response);
    return response;
  }

  private Object api(HttpFront.Request exchange, String command) throws Refusal {
    Map<String, String> query;
    try {
      query = RiskServer.parseQuery(exchange.uri.getRawQuery());
    } catch (IllegalArgumentException e) {
      throw new Refusal(400, "the query is not URL-encoded");
    }
    switch (command) {
      case "overview":
        requireMethod(exchange, "GET");
        return view.read(ConsoleData::overview);
      case "devices":
        requireMethod(exchange, "GET");
      {
        int page = number(query, "page", 1);
        int size = pageSize(query);
        ConsoleData.DeviceFilter filter = filter(query);
        return view.read(data -> data.devicePage(page, size, filter));
      }
      case "exchanges":
        requireMethod(exchange, "GET");
      {
        int page = number(query, "page", 1);
        int size = pageSize(query);
        return view.read(data -> data.exchangePage(page, size));
      }
      case "unattributed":
        requireMethod(exchange, "GET");
      {
        int page = number(query, "page", 1);
        int size = pageSize(query);
        return view.read(data -> data.unattributedPage(page, size));
      }
      case "device":
        requireMethod(exchange, "GET");
        return device(query);
      case "app": {
        requireMethod(exchange, "GET");
        String app = text(query, "key");
        if (app == null) throw new Refusal(400, "give the app key as key");
        return view.read(data -> data.app(app));
      }
      case "tables":
        requireMethod(exchange, "GET");
        return Catalogue.get().tablesForConsole();
      case "decode-local":
        requireMethod(exchange, "POST");
        return decodeLocal(form(exchange));
      case "open-snapshot":
        requireMethod(exchange, "POST");
        return openSnapshot(form(exchange));
      default:
        throw new Refusal(404, "no console path " + quoteShort(command));
    }
  }

  static final int MAX_EXPORT_ROWS = 10_000;
  private static final String[] EXPORT_COLUMNS = {
    "id", "verdict", "score", "reasons", "apps", "firstSeen", "lastSeen", "exchanges", "tokens", "reports", "riskCodes", "failureCodes"};

  // The device list as filtered, every page (at most MAX_EXPORT_ROWS rows), as CSV or JSON.
  private HttpFront.Response export(HttpFront.Request exchange) throws Refusal {
    requireMethod(exchange, "GET");
    Map<String, String> query;
    try {
      query = RiskServer.parseQuery(exchange.uri.getRawQuery());
    } catch (IllegalArgumentException e) {
      throw new Refusal(400, "the query is not URL-encoded");
    }
    String format = query.getOrDefault("format", "csv");
    ConsoleData.DeviceFilter filter = filter(query);
    List<Map<String, Object>> rows = view.read(data -> data.deviceRows(filter, MAX_EXPORT_ROWS));
    HttpFront.Response response;
    if (format.equals("json")) {
      response = answerJson(200, rows);
    } else if (format.equals("csv")) {
      StringBuilder csv = new StringBuilder(String.join(",", EXPORT_COLUMNS)).append("\r\n");
      for (Map<String, Object> row : rows) {
        List<String> cells = new ArrayList<>();
        for (String column : EXPORT_COLUMNS) cells.add(csvCell(row.get(column)));
        csv.append(String.join(",", cells)).append("\r\n");
      }
      response = new HttpFront.Response(200, csv.toString().getBytes(StandardCharsets.UTF_8));
      response.headers.put("Content-Type", "text/csv; charset=utf-8");
      securityHeaders(response);
    } else {
      throw new Refusal(400, "format is csv or json");
    }
    response.headers.put("Content-Disposition", "attachment; filename=\"devices." + format + "\"");
    return response;
  }

  // A cell as RFC 4180 quotes it; lists joined by "; ", risk codes by key. A leading =, +, - or @
  // is kept from spreadsheet formulas by a quote mark.
  @SuppressWarnings("unchecked")
  static String csvCell(Object value) {
    String text;
    if (value instanceof List) {
      List<String> parts = new ArrayList<>();
      for (Object item : (List<Object>) value) parts.add(item instanceof Map ? String.valueOf(((Map<String, Object>) item).get("key")) : String.valueOf(item));
      text = String.join("; ", parts);
    } else {
      text = value == null ? "" : String.valueOf(value);
    }
    if (!text.isEmpty() && "=+-@".indexOf(text.charAt(0)) >= 0 && !text.matches("-?[0-9]+")) text = "'" + text;
    boolean quoted = text.chars().anyMatch(c -> c == '"' || c == ',' || c == '\r' || c == '\n');
    if (quoted) text = "\"" + text.replace("\"", "\"\"") + "\"";
    return text;
  }

  private Object device(Map<String, String> query) throws Refusal {
    String id = query.getOrDefault("id", "");
    if (id.isEmpty()) throw new Refusal(400, "give the device's installation identifier as id");
    int tokens = number(query, "tokens", 1);
    int reports = number(query, "reports", 1);
    int size = pageSize(query);
    Object shown = view.read(data -> {
      ConsoleData.Device device = data.find(id);
      return device == null ? null : data.device(device, tokens, reports, size);
    });
    if (shown == null) throw new Refusal(404, "no device with the installation identifier " + quoteShort(id));
    return shown;
  }

  private Object decodeLocal(Map<String, String> form) throws Refusal {
    String token = form.getOrDefault("token", "").trim();
    if (token.isEmpty()) throw new Refusal(400, "paste a Local token");
    String appKey = form.getOrDefault("appKey", "").trim();
    Map<String, Object> decoded = LocalTokenDecoder.decode(token, appKey.isEmpty() ? null : appKey);
    if (decoded.containsKey("error")) throw new Refusal(400, "not a readable Local token: " + decoded.get("error"));
    Map<String, Object> out = new LinkedHashMap<>(decoded);
    Object code = decoded.get("code");
    try {
      Map<String, Object> failure = Catalogue.get().failureCode(Long.parseLong(String.valueOf(code)));
      if (failure != null) out.put("codeText", failure.get("text"));
    } catch (NumberFormatException e) {
      out.put("codeText", "not a number");
    }
    @SuppressWarnings("unchecked")
    Map<String, String> collected = (Map<String, String>) out.remove("data");
    out.put("fingerprint", view.read(data -> data.namedMembers(collected, new ArrayList<>(), false)));
    return out;
  }

  private Object openSnapshot(Map<String, String> form) throws Refusal {
    String appKey = form.getOrDefault("appKey", "");
    String snapshot = form.getOrDefault("snapshot", "").trim();
    if (appKey.isEmpty() || snapshot.isEmpty()) throw new Refusal(400, "give the app key and the snapshot");
    Map<String, Object> opened = SealedSnapshot.open(appKey, form.getOrDefault("text", ""), snapshot);
    if (opened.containsKey("error")) throw new Refusal(400, "not a readable snapshot: " + opened.get("error"));
    Map<String, Object> out = new LinkedHashMap<>();
    out.put("members", view.read(data -> data.namedSnapshotMembers(opened)));
    return out;
  }

  private static Map<String, String> form(HttpFront.Request exchange) throws Refusal {
    String type = exchange.header("content-type");
    if (type == null || !type.startsWith("application/x-www-form-urlencoded")) {
      throw new Refusal(415, "send the form as application/x-www-form-urlencoded");
    }
    byte[] body = exchange.body;
    if (body.length > MAX_FORM_BYTES) throw new Refusal(413, "the form is larger than " + MAX_FORM_BYTES + " bytes");
    try {
      return RiskServer.parseQuery(new String(body, StandardCharsets.UTF_8));
    } catch (IllegalArgumentException e) {
      throw new Refusal(400, "the form is not URL-encoded");
    }
  }

  static void requireMethod(HttpFront.Request exchange, String method) throws Refusal {
    if (!method.equals(exchange.method)) throw new Refusal(405, method + " only");
  }

  private static ConsoleData.DeviceFilter filter(Map<String, String> query) throws Refusal {
    ConsoleData.DeviceFilter filter = new ConsoleData.DeviceFilter();
    filter.search = text(query, "q");
    filter.verdict = text(query, "verdict");
    filter.riskCode = text(query, "risk");
    filter.app = text(query, "app");
    filter.failureCode = text(query, "failure") == null ? null : (int) whole(query, "failure");
    filter.from = text(query, "from") == null ? null : whole(query, "from");
    filter.to = text(query, "to") == null ? null : whole(query, "to");
    return filter;
  }

  private static String text(Map<String, String> query, String name) {
    String value = query.get(name);
    return value == null || value.trim().isEmpty() ? null : value.trim();
  }

  private static long whole(Map<String, String> query, String name) throws Refusal {
    try {
      return Long.parseLong(query.get(name).trim());
    } catch (NumberFormatException e) {
      throw new Refusal(400, name + " must be a whole number");
    }
  }

  private static int pageSize(Map<String, String> query) throws Refusal {
    int size = number(query, "size", DEFAULT_PAGE_SIZE);
    if (size > ConsoleData.MAX_PAGE_SIZE) throw new Refusal(400, "size is at most " + ConsoleData.MAX_PAGE_SIZE);
    return size;
  }

  private static int number(Map<String, String> query, String name, int fallback) throws Refusal {
    String text = query.get(name);
    if (text == null || text.isEmpty()) return fallback;
    try {
      int value = Integer.parseInt(text);
      if (value >= 1) return value;
    } catch (NumberFormatException e) {
      // answered below
    }
    throw new Refusal(400, name + " must be a whole number from 1");
  }

  private static String quoteShort(String text) {
    String shown = text.length() > MAX_ID_IN_MESSAGE ? text.substring(0, MAX_ID_IN_MESSAGE) + "..." : text;
    return "'" + shown + "'";
  }

  private static void securityHeaders(HttpFront.Response response) {
    response.headers.put("Content-Security-Policy", "default-src 'self'; img-src 'self' data:");
    response.headers.put("X-Content-Type-Options", "nosniff");
    response.headers.put("Cache-Control", "no-store");
  }

  static HttpFront.Response answerJson(int status, Object value) {
    HttpFront.Response response = new HttpFront.Response(status, (Json.write(value) + "\n").getBytes(StandardCharsets.UTF_8));
    response.headers.put("Content-Type", "application/json; charset=utf-8");
    securityHeaders(response);
    return response;
  }
}
