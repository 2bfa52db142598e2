package riskserver;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * GET /api/verdict?token=...: for a business backend that holds a token from a user's request,
 * the device behind it, its verdict and the reasons. A server token is looked up among the tokens
 * this server issued; a Local token is opened, its signature checked, and its own fingerprint
 * joins what the server holds of its device.
 */
final class VerdictApi {
  private final Exchanges exchanges;

  VerdictApi(Exchanges exchanges) {
    this.exchanges = exchanges;
  }

  HttpFront.Response handle(HttpFront.Request request) {
    try {
      Console.requireMethod(request, "GET");
      Map<String, String> query;
      try {
        query = RiskServer.parseQuery(request.uri.getRawQuery());
      } catch (IllegalArgumentException e) {
        throw new Console.Refusal(400, "the query is not URL-encoded");
      }
      String token = query.getOrDefault("token", "").trim();
      if (token.isEmpty()) throw new Console.Refusal(400, "give the token from the user's request as token=");
      return Console.answerJson(200, token.contains("!") ? local(token) : server(token));
    } catch (Console.Refusal refusal) {
      return Console.error(refusal);
    }
  }

  private Map<String, Object> server(String token) throws Console.Refusal {
    String owner = exchanges.owner(token);
    if (owner == null) {
      throw new Console.Refusal(404, "not a token this server issued (forged, from another server, or no longer kept)");
    }
    Map<String, Object> answer = exchanges.read(data -> {
      ConsoleData.Device device = data.find(owner);
      if (device == null) return null;
      Map<String, Object> kind = new LinkedHashMap<>();
      kind.put("kind", "server");
      for (Map<String, Object> issued : device.tokens) {
        if (token.equals(issued.get("token"))) {
          kind.put("app", issued.get("app"));
          kind.put("issuedAt", issued.get("time"));
        }
      }
      return answer(kind, data, device);
    });
    if (answer != null) return answer;
    // Past the memory bound: the verdict as it was stored with the device's last exchange.
    Map<String, Object> stored = exchanges.storedVerdict(owner);
    if (stored == null) throw new Console.Refusal(404, "the exchange that issued this token is no longer kept");
    Map<String, Object> out = new LinkedHashMap<>();
    out.put("token", Map.of("kind", "server", "stored", true));
    out.put("device", owner);
    out.putAll(stored);
    return out;
  }

  @SuppressWarnings("unchecked")
  private Map<String, Object> local(String token) throws Console.Refusal {
    Map<String, Object> decoded = LocalTokenDecoder.decode(token, null);
    if (decoded.containsKey("error")) throw new Console.Refusal(400, "not a readable Local token: " + decoded.get("error"));
    if (!Boolean.TRUE.equals(decoded.get("signValid"))) {
      throw new Console.Refusal(403, "a forged Local token: its signature does not match its payload");
    }
    String appKey = (String) decoded.get("appKey");
    if (!exchanges.read(view -> view.hasApp(appKey))) {
      throw new Console.Refusal(403, "a Local token of the app key '" + appKey + "', which is no app of this server");
    }
    Map<String, String> data = (Map<String, String>) decoded.get("data");
    String id = data.get("K58");
    if (id == null || id.isEmpty()) throw new Console.Refusal(400, "the Local token names no installation identifier");
    List<Map<String, Object>> all = exchanges.deviceRecords(id);
    // The token's own fingerprint is the device's latest exchange.
    Map<String, Object> record = new LinkedHashMap<>();
    record.put("time", number(data.get("K451")));
    record.put("kind", "token");
    record.put("query", Map.of("appKey", appKey));
    record.put("header", decoded.get("header"));
    record.put("data", data);
    all.add(record);
    ConsoleData view = new ConsoleData(Catalogue.get(), all);
    Map<String, Object> kind = new LinkedHashMap<>();
    kind.put("kind", "local");
    kind.put("app", appKey);
    kind.put("madeAt", record.get("time"));
    kind.put("code", decoded.get("code"));
    return answer(kind, view, view.find(id));
  }

  private static Map<String, Object> answer(Map<String, Object> token, ConsoleData data, ConsoleData.Device device) {
    Map<String, Object> out = new LinkedHashMap<>();
    out.put("token", token);
    out.put("device", device.id);
    out.put("apps", new ArrayList<>(device.apps));
    out.putAll(data.verdict(device));
    return out;
  }

  private static long number(String text) {
    try {
      return text == null ? 0L : Long.parseLong(text);
    } catch (NumberFormatException e) {
      return 0L;
    }
  }
}
