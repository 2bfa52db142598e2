package riskserver;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * Names for what the library sends: the key catalogue (catalogue.json) and the library's own
 * code tables (library-tables.json, printed at build time from its headers), both resources of
 * the server's jar.
 */
final class Catalogue {
  private final Map<String, Map<String, Object>> keys;
  private final Map<String, Map<String, Object>> reportMembers;
  private final Map<String, Map<String, Object>> snapshotMembers;
  private final List<Map<String, Object>> keyRules;
  private final List<Map<String, Object>> eventCodes;
  private final Map<Long, Map<String, Object>> eventTypes;
  private final Map<Long, Map<String, Object>> failureCodes;
  private final Map<String, String> frameworkNames; // "type/code" -> short name
  private final Map<Long, String> privacyBits;
  private final boolean hasLibraryTables;

  private Catalogue(Map<String, Object> catalogue, Map<String, Object> tables) {
    keys = byText(list(catalogue, "keys"), "key");
    // The member names the integration guide recommends for the hosts' JSON objects.
    keys.putAll(byText(list(catalogue, "recommendedMembers"), "key"));
    reportMembers = byText(list(catalogue, "reportMembers"), "key");
    snapshotMembers = byText(list(catalogue, "snapshotMembers"), "key");
    keyRules = list(catalogue, "keyRules");
    // The library's own codes first, then the catalogue's ranges of product codes.
    eventCodes = new ArrayList<>();
    for (Map<String, Object> entry : tables == null ? List.<Map<String, Object>>of() : list(tables, "eventCodes")) {
      Map<String, Object> code = new LinkedHashMap<>(entry);
      code.put("codes", String.valueOf(entry.get("code")));
      eventCodes.add(code);
    }
    eventCodes.addAll(list(catalogue, "eventCodes"));
    privacyBits = new LinkedHashMap<>();
    for (Map<String, Object> bit : list(catalogue, "privacyBits")) {
      privacyBits.put((Long) bit.get("bit"), (String) bit.get("permits"));
    }
    hasLibraryTables = tables != null;
    eventTypes = byNumber(tables == null ? List.of() : list(tables, "eventTypes"), "type");
    failureCodes = byNumber(tables == null ? List.of() : list(tables, "failureCodes"), "code");
    frameworkNames = new LinkedHashMap<>();
    String names = tables != null && tables.containsKey("codeNames") ? "codeNames" : "frameworkNames";
    for (Map<String, Object> entry : tables == null ? List.<Map<String, Object>>of() : list(tables, names)) {
      frameworkNames.put(entry.get("type") + "/" + entry.get("code"), (String) entry.get("name"));
    }
  }

  private static Catalogue loaded;

  /** The catalogue of the jar; the library's tables are absent in trees that cannot run the program. */
  static synchronized Catalogue get() {
    if (loaded == null) {
      String catalogue = resource("catalogue.json");
      if (catalogue == null) throw new IllegalStateException("the jar has no catalogue.json");
      String tables = resource("library-tables.json");
      loaded = new Catalogue(Json.parseObject(catalogue), tables == null ? null : Json.parseObject(tables));
    }
    return loaded;
  }

  static String resource(String name) {
    try (InputStream in = Catalogue.class.getResourceAsStream("/riskserver/resources/" + name)) {
      return in == null ? null : new String(in.readAllBytes(), StandardCharsets.UTF_8);
    } catch (IOException e) {
      return null;
    }
  }

  boolean hasLibraryTables() {
    return hasLibraryTables;
  }

  /** A collected key's entry (name, collector, privacyBit, riskCode), or null when unknown. */
  Map<String, Object> key(String key) {
    Map<String, Object> entry = keys.get(key);
    if (entry != null) return entry;
    for (Map<String, Object> rule : keyRules) {
      String prefix = (String) rule.get("prefix");
      if (key.startsWith(prefix) && key.length() > prefix.length()) {
        Map<String, Object> named = new LinkedHashMap<>(rule);
        named.remove("prefix");
        named.put("name", ((String) rule.get("name")).replace("{rest}", key.substring(prefix.length())));
        return named;
      }
    }
    return null;
  }

  Map<String, Object> reportMember(String key) {
    Map<String, Object> entry = reportMembers.get(key);
    return entry != null ? entry : key(key);
  }

  Map<String, Object> snapshotMember(String key) {
    Map<String, Object> entry = snapshotMembers.get(key);
    return entry != null ? entry : key(key);
  }

  /** The collected keys that carry risk codes, in catalogue order. */
  List<String> riskCodeKeys() {
    List<String> out = new ArrayList<>();
    keys.forEach((key, entry) -> {
      if (Boolean.TRUE.equals(entry.get("riskCode"))) out.add(key);
    });
    return out;
  }

  String privacyPermits(long bit) {
    return privacyBits.get(bit);
  }

  /** name and meaning of an event type, or null. */
  Map<String, Object> eventType(long type) {
    return eventTypes.get(type);
  }

  /** What an event's code means: the most specific catalogue entry, with a framework's short name. */
  String eventMeaning(long type, long code) {
    String best = null;
    int bestWidth = Integer.MAX_VALUE;
    for (Map<String, Object> entry : eventCodes) {
      if ((Long) entry.get("type") != type) continue;
      int width = codesWidth((String) entry.get("codes"), code);
      if (width > 0 && width < bestWidth) {
        best = (String) entry.get("meaning");
        bestWidth = width;
      }
    }
    String shortName = frameworkNames.get(type + "/" + code);
    if (shortName != null) return best == null ? shortName : best + " (" + shortName + ")";
    return best;
  }

  /** name and text of a failure code, or null. */
  Map<String, Object> failureCode(long code) {
    return failureCodes.get(code);
  }

  Map<String, Object> tablesForConsole() {
    Map<String, Object> out = new LinkedHashMap<>();
    out.put("failureCodes", new ArrayList<>(failureCodes.values()));
    out.put("eventTypes", new ArrayList<>(eventTypes.values()));
    out.put("frameworkNames", frameworkNames);
    out.put("libraryTables", hasLibraryTables);
    return out;
  }

  // How many codes the list "1-7,16,18-24" spans when it holds code, else 0.
  static int codesWidth(String codes, long code) {
    int width = 0;
    boolean holds = false;
    for (String part : codes.split(",")) {
      String[] range = part.trim().split("-");
      long low = Long.parseLong(range[0]);
      long high = range.length > 1 ? Long.parseLong(range[1]) : low;
      width += (int) (high - low + 1);
      if (code >= low && code <= high) holds = true;
    }
    return holds ? width : 0;
  }

  @SuppressWarnings("unchecked")
  private static List<Map<String, Object>> list(Map<String, Object> document, String name) {
    Object value = document.get(name);
    return value instanceof List ? (List<Map<String, Object>>) value : Collections.emptyList();
  }

  private static Map<String, Map<String, Object>> byText(List<Map<String, Object>> entries, String field) {
    Map<String, Map<String, Object>> out = new LinkedHashMap<>();
    for (Map<String, Object> entry : entries) out.put((String) entry.get(field), entry);
    return out;
  }

  private static Map<Long, Map<String, Object>> byNumber(List<Map<String, Object>> entries, String field) {
    Map<Long, Map<String, Object>> out = new LinkedHashMap<>();
    for (Map<String, Object> entry : entries) out.put(((Number) entry.get(field)).longValue(), entry);
    return out;
  }
}
