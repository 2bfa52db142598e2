package riskserver;

import java.sql.SQLException;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Function;

/**
 * What the server holds of its exchanges: the newest records within the memory bound, in arrival
 * order, whom each token was issued to, each device's records and the console's view of them;
 * every record is also stored when there is a store.
 */
final class Exchanges implements AutoCloseable {
  final Behaviour.Plan plan = new Behaviour.Plan();
  private final RiskServer.Retention retention;
  private final Store store; // null: memory only
  private final Map<String, List<Map<String, Object>>> byDevice = new HashMap<>();
  private ConsoleData view = new ConsoleData(Catalogue.get(), List.of()); // kept up to date with the records
  private long storeErrors;
  private final ArrayDeque<Map<String, Object>> records = new ArrayDeque<>();
  private final Map<String, String> tokenOwners = new HashMap<>();
  private long keptBytes;
  private long droppedRecords;
  private long droppedBytes;
  private long seq;

  Exchanges(RiskServer.Retention retention, Store store) {
    this.retention = retention;
    this.store = store;
    if (store == null) return;
    try {
      seq = store.lastSeq();
      for (Map<String, Object> record : store.newest(retention.records)) hold(record);
    } catch (SQLException e) {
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

  /** A query of the console's view of the records held, while no record comes or goes. */
  synchronized <T> T read(Function<ConsoleData, T> query) {
    return query.apply(view);
  }

  /** The records held of one device, oldest first. */
  synchronized List<Map<String, Object>> deviceRecords(String id) {
    return new ArrayList<>(byDevice.getOrDefault(id, List.of()));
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
      } catch (SQLException e) {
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
    view = new ConsoleData(Catalogue.get(), List.of());
    if (store != null) {
      try {
        store.clear();
      } catch (SQLException e) {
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

  /** The installation identifier a token was issued to: held in memory, else stored; null when neither. */
  synchronized String owner(String token) {
    String owner = tokenOwners.get(token);
    if (owner != null || store == null) return owner;
    try {
      return store.tokenOwner(token);
    } catch (SQLException e) {
      storeErrors++;
      return null;
    }
  }

  /** The verdict last stored for a device no longer held in memory, or null. */
  synchronized Map<String, Object> storedVerdict(String device) {
    if (store == null) return null;
    try {
      Map<String, Object> row = store.device(device);
      return row == null ? null : castMap(row.get("detail"));
    } catch (SQLException e) {
      storeErrors++;
      return null;
    }
  }

  @SuppressWarnings("unchecked")
  private static Map<String, Object> castMap(Object value) {
    return value instanceof Map ? (Map<String, Object>) value : null;
  }

  // The heap a record takes, estimated from the bytes the exchange carried (its body and its
  // unpacked payload): measured, a parsed record holds about three times its bytes plus 2 KiB.
  static long size(Map<String, Object> record) {
    long body = record.get("bodyBytes") instanceof Number ? ((Number) record.get("bodyBytes")).longValue() : 0;
    long payload = record.get("payloadBytes") instanceof Number ? ((Number) record.get("payloadBytes")).longValue() : 0;
    return 2048 + 3 * Math.max(body, payload);
  }

  private synchronized void keep(Map<String, Object> record) {
    record.put("seq", ++seq);
    hold(record);
    if (store == null) return;
    String device = deviceOf(record);
    try {
      store.save(record, device, device == null ? null : deviceRow(device));
    } catch (SQLException e) {
      storeErrors++;
      System.err.println("risk-server: cannot store exchange " + seq + ": " + e.getMessage());
    }
  }

  // In memory: the newest records within the bound, whom each token was issued to, each device's records.
  private void hold(Map<String, Object> record) {
    records.addLast(record);
    view.add(record);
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
      view.dropOldest(dropped, own == null ? List.of() : own);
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
    ConsoleData.Device device = view.find(id);
    if (device == null) return null;
    Map<String, Object> verdict = view.verdict(device);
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
