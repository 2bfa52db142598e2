package riskserver;

import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;

/**
 * Where exchanges, reports, devices and their verdicts outlive the server: an SQLite file by
 * default, PostgreSQL when given a "jdbc:postgresql:" address. The schema carries its version;
 * a database of a newer version is refused rather than misread. What is stored is kept within an
 * age and a count (retention), apart from what the server holds in memory.
 */
final class Store implements AutoCloseable {
  static final int SCHEMA_VERSION = 1;
  private static final String[] SCHEMA = {
    "create table if not exists schema_version (version integer not null)",
    "create table if not exists exchanges (seq bigint primary key, time bigint not null, kind text not null,"
        + " app text, device text, token text, failure_code integer, record text not null)",
    "create index if not exists exchanges_time on exchanges (time)",
    "create index if not exists exchanges_device on exchanges (device)",
    "create index if not exists exchanges_token on exchanges (token)",
    "create table if not exists devices (id text primary key, first_seen bigint not null, last_seen bigint not null,"
        + " verdict text not null, score bigint not null, verdict_json text not null)",
  };
  private static final int RETENTION_EVERY = 1000;

  /** How long stored records are kept: at most `days` old (0: no age limit) and the newest `records` (0: no count limit). */
  static final class Retention {
    static final Retention DEFAULT = new Retention(0, 0);
    final long days;
    final long records;

    Retention(long days, long records) {
      this.days = days;
      this.records = records;
    }
  }

  private final Connection connection;
  private final String address;
  private final Retention retention;
  private final PreparedStatement insert;
  private final PreparedStatement upsertDevice;
  private int sinceRetention;

  private Store(Connection connection, String address, Retention retention) throws SQLException {
    this.connection = connection;
    this.address = address;
    this.retention = retention;
    try (Statement statement = connection.createStatement()) {
      for (String sql : SCHEMA) statement.execute(sql);
    }
    checkVersion();
    insert = connection.prepareStatement("insert into exchanges (seq, time, kind, app, device, token, failure_code, record)"
        + " values (?, ?, ?, ?, ?, ?, ?, ?)");
    upsertDevice = connection.prepareStatement("insert into devices (id, first_seen, last_seen, verdict, score, verdict_json)"
        + " values (?, ?, ?, ?, ?, ?) on conflict (id) do update set first_seen = excluded.first_seen,"
        + " last_seen = excluded.last_seen, verdict = excluded.verdict, score = excluded.score, verdict_json = excluded.verdict_json");
    applyRetention();
  }

  /**
   * A file path (SQLite, created when missing) or a "jdbc:postgresql://127.0.0.1:PORT/DB?user=.."
   * address. Throws SQLException with the driver's reason when it cannot be opened.
   */
  static Store open(String database, Retention retention) throws SQLException {
    String address = database.startsWith("jdbc:") ? database : "jdbc:sqlite:" + database;
    if (address.startsWith("jdbc:sqlite:")) loadDriver("org.sqlite.JDBC", "libxerial-sqlite-jdbc-java");
    else if (address.startsWith("jdbc:postgresql:")) loadDriver("org.postgresql.Driver", "libpostgresql-jdbc-java");
    else throw new SQLException("the database is an SQLite file or a jdbc:postgresql: address, not " + database);
    Connection connection = DriverManager.getConnection(address);
    if (address.startsWith("jdbc:sqlite:")) {
      try (Statement statement = connection.createStatement()) {
        statement.execute("pragma journal_mode = wal");
        statement.execute("pragma synchronous = normal");
        statement.execute("pragma busy_timeout = 5000");
      }
    }
    try {
      return new Store(connection, address, retention);
    } catch (SQLException e) {
      connection.close();
      throw e;
    }
  }

  private static void loadDriver(String name, String debianPackage) throws SQLException {
    try {
      Class.forName(name);
    } catch (ClassNotFoundException e) {
      throw new SQLException("the JDBC driver " + name + " is not on the class path (Debian's " + debianPackage + ")");
    }
  }

  String address() {
    return address;
  }

  private void checkVersion() throws SQLException {
    try (Statement statement = connection.createStatement();
        ResultSet rows = statement.executeQuery("select max(version) from schema_version")) {
      rows.next();
      int version = rows.getInt(1);
      if (rows.wasNull()) {
        statement.execute("insert into schema_version (version) values (" + SCHEMA_VERSION + ")");
      } else if (version > SCHEMA_VERSION) {
        throw new SQLException("the database has schema version " + version + "; this server knows up to " + SCHEMA_VERSION);
      }
    }
  }

  /** Stores one record and its device's verdict as it stands now. */
  synchronized void save(Map<String, Object> record, String device, Map<String, Object> deviceRow) throws SQLException {
    insert.setLong(1, ((Number) record.get("seq")).longValue());
    insert.setLong(2, ConsoleData.time(record));
    insert.setString(3, String.valueOf(record.get("kind")));
    insert.setString(4, ConsoleData.appKey(record));
    insert.setString(5, device);
    insert.setString(6, (String) record.get("token"));
    Object code = record.get("failureCode");
    if (code instanceof Number) insert.setInt(7, ((Number) code).intValue());
    else insert.setNull(7, java.sql.Types.INTEGER);
    insert.setString(8, Json.write(record));
    insert.executeUpdate();
    if (deviceRow != null) {
      upsertDevice.setString(1, device);
      upsertDevice.setLong(2, ((Number) deviceRow.get("firstSeen")).longValue());
      upsertDevice.setLong(3, ((Number) deviceRow.get("lastSeen")).longValue());
      upsertDevice.setString(4, (String) deviceRow.get("verdict"));
      upsertDevice.setLong(5, ((Number) deviceRow.get("score")).longValue());
      upsertDevice.setString(6, Json.write(deviceRow.get("detail")));
      upsertDevice.executeUpdate();
    }
    if (++sinceRetention >= RETENTION_EVERY) applyRetention();
  }

  /** The newest `limit` records, oldest first. */
  synchronized List<Map<String, Object>> newest(int limit) throws SQLException {
    List<Map<String, Object>> out = new ArrayList<>();
    try (PreparedStatement query = connection.prepareStatement("select record from exchanges order by seq desc limit ?")) {
      query.setInt(1, limit);
      try (ResultSet rows = query.executeQuery()) {
        while (rows.next()) out.add(Json.parseObject(rows.getString(1)));
      }
    }
    Collections.reverse(out);
    return out;
  }

  synchronized long lastSeq() throws SQLException {
    try (Statement statement = connection.createStatement();
        ResultSet rows = statement.executeQuery("select coalesce(max(seq), 0) from exchanges")) {
      rows.next();
      return rows.getLong(1);
    }
  }

  /** counts of stored exchanges and devices, and the retention in force. */
  synchronized Map<String, Object> summary() throws SQLException {
    Map<String, Object> out = new java.util.LinkedHashMap<>();
    out.put("database", address.startsWith("jdbc:sqlite:") ? "sqlite" : "postgresql");
    out.put("schemaVersion", SCHEMA_VERSION);
    try (Statement statement = connection.createStatement()) {
      try (ResultSet rows = statement.executeQuery("select count(*) from exchanges")) {
        rows.next();
        out.put("exchanges", rows.getLong(1));
      }
      try (ResultSet rows = statement.executeQuery("select count(*) from devices")) {
        rows.next();
        out.put("devices", rows.getLong(1));
      }
    }
    out.put("retainDays", retention.days);
    out.put("retainRecords", retention.records);
    return out;
  }

  /** The device a stored token request issued this token to, or null. */
  synchronized String tokenOwner(String token) throws SQLException {
    try (PreparedStatement query = connection.prepareStatement(
        "select device from exchanges where token = ? and device is not null order by seq desc limit 1")) {
      query.setString(1, token);
      try (ResultSet rows = query.executeQuery()) {
        return rows.next() ? rows.getString(1) : null;
      }
    }
  }

  /** The stored row of a device: its verdict as last saved, or null. */
  synchronized Map<String, Object> device(String id) throws SQLException {
    try (PreparedStatement query = connection.prepareStatement("select verdict, score, verdict_json from devices where id = ?")) {
      query.setString(1, id);
      try (ResultSet rows = query.executeQuery()) {
        if (!rows.next()) return null;
        Map<String, Object> out = new java.util.LinkedHashMap<>();
        out.put("verdict", rows.getString(1));
        out.put("score", rows.getLong(2));
        out.put("detail", Json.parse(rows.getString(3)));
        return out;
      }
    }
  }

  synchronized void clear() throws SQLException {
    try (Statement statement = connection.createStatement()) {
      statement.execute("delete from exchanges");
      statement.execute("delete from devices");
    }
  }

  private void applyRetention() throws SQLException {
    sinceRetention = 0;
    try (Statement statement = connection.createStatement()) {
      if (retention.days > 0) {
        statement.execute("delete from exchanges where time < " + (System.currentTimeMillis() - retention.days * 86_400_000L));
      }
      if (retention.records > 0) {
        statement.execute("delete from exchanges where seq <= (select max(seq) from exchanges) - " + retention.records);
      }
      if (retention.days > 0 || retention.records > 0) {
        statement.execute("delete from devices where id not in (select device from exchanges where device is not null)");
      }
    }
  }

  @Override public synchronized void close() {
    try {
      connection.close();
    } catch (SQLException e) {
      // closing anyway
    }
  }
}
