package riskserver;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

/**
 * A device's verdict from the events the library sent in its exchanges, by the table in
 * verdicts.json: each finding's severity and why, the weight of a finding that came later, and
 * which check families are blind on the device's Android version.
 */
final class Verdicts {
  private final List<Map<String, Object>> severities;
  private final Map<String, Object> unlisted;
  private final Map<String, Object> weights;
  private final long laterFactor;
  private final List<Map<String, Object>> levels;
  private final Map<Long, String> families = new TreeMap<>();
  private final List<Map<String, Object>> blind;

  @SuppressWarnings("unchecked")
  private Verdicts(Map<String, Object> table) {
    severities = (List<Map<String, Object>>) table.get("severities");
    unlisted = (Map<String, Object>) table.get("unlisted");
    weights = (Map<String, Object>) table.get("weights");
    laterFactor = (Long) table.get("laterFactor");
    levels = (List<Map<String, Object>>) table.get("levels");
    for (Map<String, Object> row : (List<Map<String, Object>>) table.get("families")) {
      families.put((Long) row.get("type"), (String) row.get("family"));
    }
    blind = (List<Map<String, Object>>) table.get("blind");
  }

  private static Verdicts loaded;

  static synchronized Verdicts get() {
    if (loaded == null) {
      String text = Catalogue.resource("verdicts.json");
      if (text == null) throw new IllegalStateException("the jar has no verdicts.json");
      loaded = new Verdicts(Json.parseObject(text));
    }
    return loaded;
  }

  /** The severity row of a finding: the narrowest codes, a row whose text matches first. */
  Map<String, Object> severity(long type, long code, String text) {
    Map<String, Object> best = null;
    long bestRank = Long.MAX_VALUE;
    for (Map<String, Object> row : severities) {
      if ((Long) row.get("type") != type) continue;
      long width = Catalogue.codesWidth((String) row.get("codes"), code);
      if (width == 0) continue;
      String wanted = (String) row.get("text");
      if (wanted != null && (text == null || !text.contains(wanted))) continue;
      long rank = width * 2 + (wanted != null ? 0 : 1);
      if (rank < bestRank) {
        best = row;
        bestRank = rank;
      }
    }
    return best != null ? best : unlisted;
  }

  /**
   * eventsByExchange: the events each exchange of the device carried, oldest exchange first
   * (each event with "event", "code" and maybe "msg"); sdkLevel: null when the device sent none.
   */
  Map<String, Object> judge(List<List<Map<String, Object>>> eventsByExchange, Integer sdkLevel) {
    Map<String, Map<String, Object>> findings = new LinkedHashMap<>();
    for (int exchange = 0; exchange < eventsByExchange.size(); exchange++) {
      for (Map<String, Object> event : eventsByExchange.get(exchange)) {
        long type = (Long) event.get("event");
        long code = (Long) event.get("code");
        if (!families.containsKey(type)) continue; // the host's own events judge nothing
        String key = type + "/" + code;
        if (findings.containsKey(key)) continue;
        findings.put(key, finding(type, code, (String) event.get("msg"), exchange));
      }
    }
    List<Map<String, Object>> reasons = new ArrayList<>(findings.values());
    reasons.sort((a, b) -> Long.compare((Long) b.get("weight"), (Long) a.get("weight")));
    long score = 0;
    for (Map<String, Object> reason : reasons) score += (Long) reason.get("weight");
    String verdict = "clean";
    long threshold = 0;
    for (Map<String, Object> level : levels) {
      if (score >= (Long) level.get("from")) {
        verdict = (String) level.get("verdict");
        threshold = (Long) level.get("from");
        break;
      }
    }
    // The heaviest findings that together reach the verdict's level decided it.
    long decided = 0;
    for (Map<String, Object> reason : reasons) {
      reason.put("decisive", threshold > 0 && decided < threshold);
      decided += (Long) reason.get("weight");
    }
    List<Map<String, Object>> coverage = coverage(findings, sdkLevel);
    boolean unknown = coverage.stream().anyMatch(row -> "unknown".equals(row.get("status")));
    if (verdict.equals("clean") && unknown) verdict = "unknown";
    Map<String, Object> out = new LinkedHashMap<>();
    out.put("verdict", verdict);
    out.put("score", score);
    out.put("reasons", reasons);
    out.put("coverage", coverage);
    out.put("sdkLevel", sdkLevel);
    out.put("exchanges", eventsByExchange.size());
    return out;
  }

  private Map<String, Object> finding(long type, long code, String text, int exchange) {
    Map<String, Object> row = severity(type, code, text);
    String severity = (String) row.get("severity");
    boolean later = exchange > 0;
    Map<String, Object> finding = new LinkedHashMap<>();
    finding.put("type", type);
    finding.put("code", code);
    finding.put("family", families.get(type));
    finding.put("severity", severity);
    finding.put("reason", row.get("reason"));
    if (text != null && !text.isEmpty()) finding.put("text", text);
    finding.put("firstExchange", (long) exchange + 1);
    finding.put("later", later);
    finding.put("weight", (Long) weights.get(severity) * (later ? laterFactor : 1));
    return finding;
  }

  private List<Map<String, Object>> coverage(Map<String, Map<String, Object>> findings, Integer sdkLevel) {
    List<Map<String, Object>> rows = new ArrayList<>();
    for (Map.Entry<Long, String> family : families.entrySet()) {
      Map<String, Object> row = new LinkedHashMap<>();
      row.put("family", family.getValue());
      boolean found = findings.values().stream().anyMatch(f -> family.getKey().equals(f.get("type")));
      List<String> blindBecause = new ArrayList<>();
      for (Map<String, Object> method : blind) {
        if (!family.getValue().equals(method.get("family"))) continue;
        if (sdkLevel == null) blindBecause.add(method.get("method") + ": the device sent no SDK level");
        else if (sdkLevel >= (Long) method.get("fromSdk")) blindBecause.add(method.get("method") + ": " + method.get("reason"));
      }
      row.put("status", found ? "found" : blindBecause.isEmpty() ? "clean" : "unknown");
      if (!blindBecause.isEmpty()) row.put("blind", blindBecause);
      rows.add(row);
    }
    return rows;
  }
}
