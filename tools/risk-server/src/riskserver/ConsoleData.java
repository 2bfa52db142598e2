package riskserver;

import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.TreeSet;

/**
 * What the console shows, read from the server's records: the overview, pages of devices,
 * exchanges and unattributed reports, and one device. A device is an installation identifier
 * ("K58" of its token requests); a report belongs to the device its "devTag" token was issued to.
 */
final class ConsoleData {
  static final int MAX_PAGE_SIZE = 200;
  private static final int TIMELINE_BUCKETS = 48;
  private static final int MAX_EVENTS = 200;

  private final Catalogue catalogue;
  private final ArrayDeque<Map<String, Object>> records = new ArrayDeque<>();
  private final Map<String, Device> devices = new LinkedHashMap<>();
  private final ArrayDeque<Map<String, Object>> unattributed = new ArrayDeque<>();

  static final class Device {
    final String id;
    final Set<String> apps = new LinkedHashSet<>();
    long firstSeen = Long.MAX_VALUE;
    long lastSeen;
    int exchanges;
    Map<String, String> fingerprint = Collections.emptyMap();
    long fingerprintTime;
    final List<Map<String, Object>> tokens = new ArrayList<>();
    final List<Map<String, Object>> reports = new ArrayList<>();
    final Set<String> histories = new LinkedHashSet<>(); // the distinct K350 texts it sent
    final List<String> historyByExchange = new ArrayList<>(); // K350 of each exchange, null where none
    Integer sdkLevel; // as the device last sent it
    final Set<String> packages = new LinkedHashSet<>();
    final Set<Integer> failureCodes = new TreeSet<>();
    final List<Map<String, Object>> failed = new ArrayList<>(); // exchanges with a code, a server action or refused
    private Map<String, Object> verdict;

    Device(String id) {
      this.id = id;
    }

    @SuppressWarnings("unchecked")
    void saw(Map<String, Object> record) {
      verdict = null; // worked out again with this exchange
      long time = time(record);
      firstSeen = Math.min(firstSeen, time);
      lastSeen = Math.max(lastSeen, time);
      exchanges++;
      String app = appKey(record);
      if (app != null) apps.add(app);
      Object query = record.get("query");
      Object pkg = query instanceof Map ? ((Map<String, String>) query).get("app") : null;
      if (pkg != null) packages.add((String) pkg);
      if (record.get("failureCode") instanceof Number) failureCodes.add(((Number) record.get("failureCode")).intValue());
      if (record.containsKey("failureCode") || record.containsKey("serverAction") || record.containsKey("refused")) {
        failed.add(record);
      }
    }
  }

  ConsoleData(Catalogue catalogue, List<Map<String, Object>> records) {
    this.catalogue = catalogue;
    for (Map<String, Object> record : records) add(record);
  }

  /** A record newer than every other. */
  void add(Map<String, Object> record) {
    records.addLast(record);
    count(record, 1);
    index(record);
    judge(record);
  }

  // The verdict of the record's device is worked out as the record comes, not by a later query.
  private void judge(Map<String, Object> record) {
    String id = Exchanges.deviceOf(record);
    Device device = id == null ? null : devices.get(id);
    if (device != null) verdict(device);
  }

  /**
   * Forgets the oldest record; its device is read again from what is left of it (`remaining`,
   * oldest first), so that what the device shows never rests on a dropped record.
   */
  void dropOldest(Map<String, Object> record, List<Map<String, Object>> remaining) {
    if (records.peekFirst() != record) throw new IllegalStateException("not the oldest record");
    records.pollFirst();
    count(record, -1);
    if (unattributed.peekFirst() == record) unattributed.pollFirst();
    String id = Exchanges.deviceOf(record);
    if (id == null || !devices.containsKey(id)) return;
    devices.remove(id);
    for (Map<String, Object> left : remaining) index(left);
    if (!remaining.isEmpty()) judge(remaining.get(0));
  }

  @SuppressWarnings("unchecked")
  private void index(Map<String, Object> record) {
    if (record.containsKey("refused")) {
      // Tied to the device it names, but nothing it says is taken for the device's own.
      String claimed = Exchanges.deviceOf(record);
      if (claimed != null) device(claimed).saw(record);
      return;
    }
    if ("situation".equals(record.get("kind")) && record.containsKey("situation")) {
      String owner = (String) record.get("device");
      if (owner == null) {
        unattributed.add(record);
        return;
      }
      Device device = device(owner);
      device.saw(record);
      device.reports.add(record);
      Object history = ((Map<String, Object>) record.get("situation")).get("K350");
      if (history instanceof String) device.histories.add((String) history);
      device.historyByExchange.add(history instanceof String ? (String) history : null);
      return;
    }
    Object data = record.get("data");
    if (!(data instanceof Map)) return;
    Map<String, String> collected = (Map<String, String>) data;
    String id = collected.get("K58");
    if (id == null || id.isEmpty()) return;
    Device device = device(id);
    device.saw(record);
    device.fingerprint = collected;
    device.fingerprintTime = time(record);
    String history = collected.get("K350");
    if (history != null) device.histories.add(history);
    device.historyByExchange.add(history);
    Integer sdk = sdkLevel(record);
    if (sdk != null) device.sdkLevel = sdk;
    Object token = record.get("token");
    if (token != null) {
      Map<String, Object> issued = new LinkedHashMap<>();
      issued.put("token", token);
      issued.put("time", time(record));
      issued.put("seq", record.get("seq"));
      issued.put("app", appKey(record));
      device.tokens.add(issued);
    }
  }

  /** The SDK level a token request names: its header's API level, else the property it sent. */
  @SuppressWarnings("unchecked")
  static Integer sdkLevel(Map<String, Object> record) {
    Object header = record.get("header");
    Object level = header instanceof Map ? ((Map<String, Object>) header).get("api_level") : null;
    Object data = record.get("data");
    if (level == null && data instanceof Map) level = ((Map<String, String>) data).get("K1074");
    try {
      int value = Integer.parseInt(String.valueOf(level).trim());
      return value > 0 ? value : null;
    } catch (NumberFormatException e) {
      return null;
    }
  }

  /** The device's verdict by the severity table, worked out once per view. */
  Map<String, Object> verdict(Device device) {
    if (device.verdict == null) {
      List<List<Map<String, Object>>> byExchange = new ArrayList<>();
      for (String history : device.historyByExchange) byExchange.add(history == null ? List.of() : parsedEvents(history));
      device.verdict = Verdicts.get().judge(byExchange, device.sdkLevel);
    }
    return device.verdict;
  }

  // Many exchanges carry the same history text; the most recent texts stay parsed.
  private final Map<String, List<Map<String, Object>>> parsedHistories = new LinkedHashMap<>(256, 0.75f, true) {
    @Override protected boolean removeEldestEntry(Map.Entry<String, List<Map<String, Object>>> eldest) {
      return size() > 4096;
    }
  };

  // The well-formed events of a K350 text; a text that does not parse names none.
  @SuppressWarnings("unchecked")
  List<Map<String, Object>> parsedEvents(String history) {
    return parsedHistories.computeIfAbsent(history, text -> {
      List<Map<String, Object>> events = new ArrayList<>();
      Object parsed;
      try {
        parsed = Json.parse(text);
      } catch (IllegalArgumentException e) {
        return events;
      }
      if (!(parsed instanceof List)) return events;
      for (Object item : (List<Object>) parsed) {
        if (!(item instanceof Map)) continue;
        Map<String, Object> event = (Map<String, Object>) item;
        if (event.get("event") instanceof Long && event.get("code") instanceof Long) events.add(event);
      }
      return events;
    });
  }

  private Device device(String id) {
    return devices.computeIfAbsent(id, Device::new);
  }

  Device find(String id) {
    return devices.get(id);
  }

  /** Whether any device has exchanged under this app key. */
  boolean hasApp(String app) {
    for (Device device : devices.values()) {
      if (device.apps.contains(app)) return true;
    }
    return false;
  }

  // Counts over the records held, kept as records come and go: the overview does no whole-list work.
  private final Map<String, int[]> appCounts = new TreeMap<>(); // token exchanges, reports
  private final Map<Integer, Integer> failureCounts = new TreeMap<>(Collections.reverseOrder());
  private final Map<String, Integer> actionCounts = new TreeMap<>();
  private final TreeMap<Long, int[]> perSecond = new TreeMap<>(); // token exchanges, reports
  private int tokenCount;
  private int reportCount;

  private void count(Map<String, Object> record, int by) {
    boolean situation = "situation".equals(record.get("kind"));
    if (situation) reportCount += by;
    else tokenCount += by;
    Object code = record.get("failureCode");
    if (code instanceof Number) adjust(failureCounts, ((Number) code).intValue(), by);
    Object action = record.get("serverAction");
    if (action instanceof String) adjust(actionCounts, (String) action, by);
    String app = appKey(record);
    if (app != null) adjust(appCounts, app, situation ? 1 : 0, by);
    adjust(perSecond, time(record) / 1000, situation ? 1 : 0, by);
  }

  private static <K> void adjust(Map<K, Integer> counts, K key, int by) {
    if (counts.merge(key, by, Integer::sum) == 0) counts.remove(key);
  }

  private static <K> void adjust(Map<K, int[]> counts, K key, int slot, int by) {
    int[] pair = counts.computeIfAbsent(key, k -> new int[2]);
    pair[slot] += by;
    if (pair[0] == 0 && pair[1] == 0) counts.remove(key);
  }

  Map<String, Object> overview() {
    Map<String, Map<String, Object>> apps = new TreeMap<>();
    appCounts.forEach((app, pair) -> {
      Map<String, Object> row = newAppRow(app);
      row.put("tokenExchanges", pair[0]);
      row.put("reports", pair[1]);
      apps.put(app, row);
    });
    Map<String, Integer> verdicts = new TreeMap<>();
    for (Device device : devices.values()) {
      verdicts.merge((String) verdict(device).get("verdict"), 1, Integer::sum);
      for (String app : device.apps) {
        Map<String, Object> row = apps.get(app);
        if (row != null) row.merge("devices", 1, (a, b) -> (Integer) a + (Integer) b);
      }
    }
    Map<String, Object> out = new LinkedHashMap<>();
    out.put("exchanges", records.size());
    out.put("tokenExchanges", tokenCount);
    out.put("reports", reportCount);
    out.put("devices", devices.size());
    out.put("unattributedReports", unattributed.size());
    out.put("apps", new ArrayList<>(apps.values()));
    out.put("timeline", timeline());
    out.put("failures", failureRows(failureCounts));
    out.put("serverActions", actionRows(actionCounts));
    out.put("riskCodes", riskCodeRows());
    out.put("verdicts", verdicts);
    out.put("libraryTables", catalogue.hasLibraryTables());
    return out;
  }


  private static Map<String, Object> newAppRow(String app) {
    Map<String, Object> row = new LinkedHashMap<>();
    row.put("app", app);
    row.put("tokenExchanges", 0);
    row.put("reports", 0);
    row.put("devices", 0);
    return row;
  }

  // Token exchanges and reports per time bucket, from the first record's second to the last's.
  private List<Map<String, Object>> timeline() {
    List<Map<String, Object>> buckets = new ArrayList<>();
    if (perSecond.isEmpty()) return buckets;
    long first = perSecond.firstKey() * 1000;
    long last = perSecond.lastKey() * 1000;
    long width = Math.max(1000, ((last - first) / TIMELINE_BUCKETS + 999) / 1000 * 1000);
    int count = (int) ((last - first) / width) + 1;
    int[][] counts = new int[count][2];
    perSecond.forEach((second, pair) -> {
      int at = (int) Math.min(count - 1, (second * 1000 - first) / width);
      counts[at][0] += pair[0];
      counts[at][1] += pair[1];
    });
    for (int i = 0; i < count; i++) {
      Map<String, Object> bucket = new LinkedHashMap<>();
      bucket.put("start", first + i * width);
      bucket.put("width", width);
      bucket.put("tokenExchanges", counts[i][0]);
      bucket.put("reports", counts[i][1]);
      buckets.add(bucket);
    }
    return buckets;
  }


  private List<Map<String, Object>> failureRows(Map<Integer, Integer> failures) {
    List<Map<String, Object>> rows = new ArrayList<>();
    failures.forEach((code, count) -> {
      Map<String, Object> row = new LinkedHashMap<>();
      row.put("code", code);
      Map<String, Object> named = catalogue.failureCode(code);
      row.put("name", named == null ? "" : named.get("name"));
      row.put("text", named == null ? "unknown code" : named.get("text"));
      row.put("count", count);
      rows.add(row);
    });
    return rows;
  }

  private static List<Map<String, Object>> actionRows(Map<String, Integer> actions) {
    List<Map<String, Object>> rows = new ArrayList<>();
    actions.forEach((action, count) -> {
      Map<String, Object> row = new LinkedHashMap<>();
      row.put("action", action);
      row.put("text", FailureCode.serverActionText(action));
      row.put("count", count);
      rows.add(row);
    });
    return rows;
  }

  // For each risk-code key, the devices whose latest fingerprint carries it.
  private List<Map<String, Object>> riskCodeRows() {
    List<Map<String, Object>> rows = new ArrayList<>();
    for (String key : catalogue.riskCodeKeys()) {
      int count = 0;
      for (Device device : devices.values()) {
        if (device.fingerprint.containsKey(key)) count++;
      }
      Map<String, Object> row = new LinkedHashMap<>();
      row.put("key", key);
      row.put("name", catalogue.key(key).get("name"));
      row.put("devices", count);
      rows.add(row);
    }
    return rows;
  }

  /** What the device list is narrowed to; null members filter nothing. */
  static final class DeviceFilter {
    String search; // installation identifier, token (server or Local), user_ value, app key or package
    String verdict;
    String riskCode; // a risk-code key the latest fingerprint carries
    String app;
    Integer failureCode;
    Long from; // seen at or after, ms
    Long to; // seen at or before, ms
  }

  private boolean matches(Device device, DeviceFilter filter, String localDevice) {
    if (filter.verdict != null && !filter.verdict.equals(verdict(device).get("verdict"))) return false;
    if (filter.riskCode != null && !device.fingerprint.containsKey(filter.riskCode)) return false;
    if (filter.app != null && !device.apps.contains(filter.app)) return false;
    if (filter.failureCode != null && !device.failureCodes.contains(filter.failureCode)) return false;
    if (filter.from != null && device.lastSeen < filter.from) return false;
    if (filter.to != null && device.firstSeen > filter.to) return false;
    return filter.search == null || found(device, filter.search, localDevice);
  }

  private static boolean found(Device device, String search, String localDevice) {
    if (localDevice != null) return device.id.equals(localDevice);
    if (device.id.toLowerCase(Locale.ROOT).contains(search.toLowerCase(Locale.ROOT))) return true;
    if (device.apps.contains(search) || device.packages.contains(search)) return true;
    for (Map<String, Object> issued : device.tokens) {
      if (search.equals(issued.get("token"))) return true;
    }
    for (Map.Entry<String, String> entry : device.fingerprint.entrySet()) {
      if (entry.getKey().startsWith("user_") && entry.getValue().contains(search)) return true;
    }
    return false;
  }

  // The installation identifier a Local token names, or null when the text is not one.
  @SuppressWarnings("unchecked")
  private static String localTokenDevice(String search) {
    if (search == null || search.split("!", -1).length != 6) return null;
    Map<String, Object> decoded = LocalTokenDecoder.decode(search, null);
    Object data = decoded.get("data");
    return decoded.containsKey("error") || !(data instanceof Map) ? null : ((Map<String, String>) data).get("K58");
  }

  /** Devices that pass the filter, riskiest first (by the verdict's score), then most recently seen. */
  Map<String, Object> devicePage(int page, int size, DeviceFilter filter) {
    List<Device> all = filtered(filter);
    List<Map<String, Object>> rows = new ArrayList<>();
    for (Device device : slice(all, page, size)) rows.add(deviceRow(device));
    return page(rows, all.size(), page, size);
  }

  /** Every device row that passes the filter, in the list's order, at most `limit`. */
  List<Map<String, Object>> deviceRows(DeviceFilter filter, int limit) {
    List<Map<String, Object>> rows = new ArrayList<>();
    for (Device device : slice(filtered(filter), 1, limit)) rows.add(deviceRow(device));
    return rows;
  }

  private List<Device> filtered(DeviceFilter filter) {
    String localDevice = localTokenDevice(filter.search);
    List<Device> all = new ArrayList<>();
    for (Device device : devices.values()) {
      if (matches(device, filter, localDevice)) all.add(device);
    }
    Map<Device, Long> scores = new HashMap<>();
    for (Device device : all) scores.put(device, (Long) verdict(device).get("score"));
    all.sort((a, b) -> {
      int byScore = Long.compare(scores.get(b), scores.get(a));
      if (byScore != 0) return byScore;
      int bySeen = Long.compare(b.lastSeen, a.lastSeen);
      return bySeen != 0 ? bySeen : a.id.compareTo(b.id);
    });
    return all;
  }

  /** What the list and the detail of a device begin with, in this order. */
  private static Map<String, Object> deviceIdentity(Device device) {
    Map<String, Object> out = new LinkedHashMap<>();
    out.put("id", device.id);
    out.put("apps", new ArrayList<>(device.apps));
    out.put("firstSeen", device.firstSeen);
    out.put("lastSeen", device.lastSeen);
    out.put("exchanges", device.exchanges);
    return out;
  }

  private Map<String, Object> deviceRow(Device device) {
    Map<String, Object> row = deviceIdentity(device);
    row.put("tokens", device.tokens.size());
    row.put("reports", device.reports.size());
    row.put("riskCodes", presentRiskCodes(device.fingerprint));
    row.put("failureCodes", new ArrayList<>(device.failureCodes));
    Map<String, Object> verdict = verdict(device);
    row.put("verdict", verdict.get("verdict"));
    row.put("score", verdict.get("score"));
    row.put("reasons", decisiveReasons(verdict));
    return row;
  }

  /** One app: its counts, its devices' verdicts and its failures by code. */
  Map<String, Object> app(String app) {
    Map<String, Object> out = new LinkedHashMap<>(newAppRow(app));
    Map<Integer, Integer> failures = new TreeMap<>(Collections.reverseOrder());
    for (Map<String, Object> record : records) {
      if (!app.equals(appKey(record))) continue;
      out.merge("situation".equals(record.get("kind")) ? "reports" : "tokenExchanges", 1, (a, b) -> (Integer) a + (Integer) b);
      Object code = record.get("failureCode");
      if (code instanceof Number) failures.merge(((Number) code).intValue(), 1, Integer::sum);
    }
    Map<String, Integer> verdicts = new TreeMap<>();
    for (Device device : devices.values()) {
      if (!device.apps.contains(app)) continue;
      out.merge("devices", 1, (a, b) -> (Integer) a + (Integer) b);
      verdicts.merge((String) verdict(device).get("verdict"), 1, Integer::sum);
    }
    out.put("verdicts", verdicts);
    out.put("failures", failureRows(failures));
    return out;
  }

  /** Exchanges, newest first. */
  Map<String, Object> exchangePage(int page, int size) {
    List<Map<String, Object>> rows = new ArrayList<>();
    for (Map<String, Object> record : newestSlice(records, page, size)) rows.add(exchangeRow(record));
    return page(rows, records.size(), page, size);
  }

  Map<String, Object> unattributedPage(int page, int size) {
    List<Map<String, Object>> rows = new ArrayList<>();
    for (Map<String, Object> record : newestSlice(unattributed, page, size)) rows.add(reportView(record));
    return page(rows, unattributed.size(), page, size);
  }

  // One page of a deque, newest first, without copying the rest.
  private static List<Map<String, Object>> newestSlice(ArrayDeque<Map<String, Object>> all, int page, int size) {
    List<Map<String, Object>> out = new ArrayList<>();
    long skip = (long) (page - 1) * size;
    for (Iterator<Map<String, Object>> it = all.descendingIterator(); it.hasNext() && out.size() < size; ) {
      Map<String, Object> record = it.next();
      if (skip > 0) skip--;
      else out.add(record);
    }
    return out;
  }

  @SuppressWarnings("unchecked")
  private Map<String, Object> exchangeRow(Map<String, Object> record) {
    Map<String, Object> row = new LinkedHashMap<>();
    row.put("seq", record.get("seq"));
    row.put("time", time(record));
    row.put("kind", record.get("kind"));
    row.put("path", record.get("path"));
    row.put("app", appKey(record));
    Object data = record.get("data");
    Object device = data instanceof Map ? ((Map<String, String>) data).get("K58") : record.get("device");
    row.put("device", device);
    row.put("behaviour", record.get("behaviour"));
    row.put("failureCode", record.get("failureCode"));
    row.put("serverAction", record.get("serverAction"));
    row.put("refused", record.get("refused"));
    row.put("error", record.get("error"));
    return row;
  }

  /** One device with its latest fingerprint by name, its tokens, events and reports. */
  Map<String, Object> device(Device device, int tokenPage, int reportPage, int size) {
    Map<String, Object> out = deviceIdentity(device);
    out.put("fingerprintTime", device.fingerprintTime);
    out.put("verdict", verdict(device));
    List<Map<String, Object>> failed = new ArrayList<>();
    for (Map<String, Object> record : device.failed) failed.add(exchangeRow(record));
    Collections.reverse(failed);
    out.put("failed", failed.size() > MAX_EVENTS ? new ArrayList<>(failed.subList(0, MAX_EVENTS)) : failed);
    List<String> unknown = new ArrayList<>();
    out.put("fingerprint", namedMembers(device.fingerprint, unknown, false));
    out.put("unknownKeys", unknown);
    List<Map<String, Object>> tokens = new ArrayList<>(device.tokens);
    Collections.reverse(tokens);
    out.put("tokens", page(slice(tokens, tokenPage, size), tokens.size(), tokenPage, size));
    out.put("events", events(device.histories));
    List<Map<String, Object>> reports = new ArrayList<>(device.reports);
    Collections.reverse(reports);
    List<Map<String, Object>> views = new ArrayList<>();
    for (Map<String, Object> report : slice(reports, reportPage, size)) views.add(reportView(report));
    out.put("reports", page(views, reports.size(), reportPage, size));
    return out;
  }

  @SuppressWarnings("unchecked")
  private Map<String, Object> reportView(Map<String, Object> record) {
    Map<String, Object> view = new LinkedHashMap<>();
    view.put("seq", record.get("seq"));
    view.put("time", time(record));
    view.put("app", appKey(record));
    Map<String, Object> document = (Map<String, Object>) record.get("situation");
    view.put("devTag", document.get("devTag"));
    view.put("members", namedMembers(document, new ArrayList<>(), true));
    view.put("answer", record.get("answer"));
    view.put("failureCode", record.get("failureCode"));
    return view;
  }

  /** Members with the catalogue's names; unknown keys are listed in `unknown` too. */
  List<Map<String, Object>> namedMembers(Map<String, ?> members, List<String> unknown, boolean report) {
    List<Map<String, Object>> rows = new ArrayList<>();
    for (Map.Entry<String, ?> member : sorted(members).entrySet()) {
      Map<String, Object> entry = report ? catalogue.reportMember(member.getKey()) : catalogue.key(member.getKey());
      rows.add(namedRow(member.getKey(), member.getValue(), entry));
      if (entry == null) unknown.add(member.getKey());
    }
    return rows;
  }

  List<Map<String, Object>> namedSnapshotMembers(Map<String, ?> members) {
    List<Map<String, Object>> rows = new ArrayList<>();
    for (Map.Entry<String, ?> member : sorted(members).entrySet()) {
      rows.add(namedRow(member.getKey(), member.getValue(), catalogue.snapshotMember(member.getKey())));
    }
    return rows;
  }

  // K-keys by number (K8 before K30 before K1062), then the other members by text.
  private static <V> Map<String, V> sorted(Map<String, V> members) {
    Map<String, V> out = new TreeMap<>((a, b) -> {
      long na = keyNumber(a);
      long nb = keyNumber(b);
      return na != nb ? Long.compare(na, nb) : a.compareTo(b);
    });
    out.putAll(members);
    return out;
  }

  private static long keyNumber(String key) {
    int end = 1;
    while (end < key.length() && Character.isDigit(key.charAt(end))) end++;
    if (!key.startsWith("K") || end == 1 || end > 10) return Long.MAX_VALUE;
    return Long.parseLong(key.substring(1, end));
  }

  private Map<String, Object> namedRow(String key, Object value, Map<String, Object> entry) {
    Map<String, Object> row = new LinkedHashMap<>();
    row.put("key", key);
    row.put("value", value instanceof String ? value : Json.write(value));
    row.put("known", entry != null);
    row.put("name", entry == null ? "unknown" : entry.get("name"));
    if (entry == null) return row;
    Object source = entry.containsKey("collector") ? entry.get("collector") : entry.get("source");
    row.put("source", source);
    Object bit = entry.get("privacyBit");
    if (bit instanceof Long) {
      row.put("privacyBit", bit);
      row.put("permits", catalogue.privacyPermits((Long) bit));
    }
    if (Boolean.TRUE.equals(entry.get("riskCode"))) row.put("riskCode", true);
    return row;
  }

  @SuppressWarnings("unchecked")
  private static List<String> decisiveReasons(Map<String, Object> verdict) {
    List<String> out = new ArrayList<>();
    for (Map<String, Object> reason : (List<Map<String, Object>>) verdict.get("reasons")) {
      if (Boolean.TRUE.equals(reason.get("decisive"))) out.add(reason.get("reason") + (Boolean.TRUE.equals(reason.get("later")) ? " (later)" : ""));
    }
    return out;
  }

  // The risk codes a fingerprint carries, each with its name and value.
  private List<Map<String, Object>> presentRiskCodes(Map<String, String> fingerprint) {
    List<Map<String, Object>> present = new ArrayList<>();
    for (String key : catalogue.riskCodeKeys()) {
      if (!fingerprint.containsKey(key)) continue;
      Map<String, Object> code = new LinkedHashMap<>();
      code.put("key", key);
      code.put("name", catalogue.key(key).get("name"));
      code.put("value", fingerprint.get(key));
      present.add(code);
    }
    return present;
  }

  // The events of every history the device sent, once each, newest first.
  private List<Map<String, Object>> events(Set<String> histories) {
    Map<String, Map<String, Object>> unique = new LinkedHashMap<>();
    for (String history : histories) {
      for (Map<String, Object> event : parsedEvents(history)) unique.putIfAbsent(Json.write(new TreeMap<>(event)), event);
    }
    List<Map<String, Object>> rows = new ArrayList<>();
    for (Map<String, Object> event : unique.values()) rows.add(eventRow(event));
    rows.sort((a, b) -> Long.compare((Long) b.get("ts"), (Long) a.get("ts")));
    return rows.size() > MAX_EVENTS ? new ArrayList<>(rows.subList(0, MAX_EVENTS)) : rows;
  }

  private Map<String, Object> eventRow(Map<String, Object> event) {
    long type = (Long) event.get("event");
    long code = (Long) event.get("code");
    Map<String, Object> row = new LinkedHashMap<>();
    row.put("type", type);
    Map<String, Object> named = catalogue.eventType(type);
    row.put("typeName", named == null ? "unknown" : named.get("name"));
    row.put("code", code);
    String meaning = catalogue.eventMeaning(type, code);
    if (meaning == null && named != null) meaning = (String) named.get("meaning");
    row.put("meaning", meaning == null ? "unknown" : meaning);
    row.put("ts", event.get("ts") instanceof Long ? event.get("ts") : 0L);
    if (event.get("msg") instanceof String) row.put("msg", event.get("msg"));
    return row;
  }

  static <T> List<T> slice(List<T> all, int page, int size) {
    int from = (int) Math.min(all.size(), (long) (page - 1) * size);
    int to = (int) Math.min(all.size(), (long) from + size);
    return all.subList(from, to);
  }

  private static Map<String, Object> page(List<?> items, int total, int page, int size) {
    Map<String, Object> out = new LinkedHashMap<>();
    out.put("page", page);
    out.put("size", size);
    out.put("total", total);
    out.put("pages", Math.max(1, (total + size - 1) / size));
    out.put("items", items);
    return out;
  }

  @SuppressWarnings("unchecked")
  static String appKey(Map<String, Object> record) {
    Object query = record.get("query");
    return query instanceof Map ? ((Map<String, String>) query).get("appKey") : null;
  }

  static long time(Map<String, Object> record) {
    Object time = record.get("time");
    return time instanceof Long ? (Long) time : 0L;
  }
}
