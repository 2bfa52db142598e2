package riskserver;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.List;
import java.util.Map;
import org.junit.Test;

/**
 * Records survive a restart: a server started again on the same database shows the same
 * devices, verdicts and exchanges. Against SQLite always; against PostgreSQL when
 * RISK_SERVER_POSTGRES names one (scripts/test.d/62-server-postgres.sh starts it on loopback).
 */
public class StoreTest {
  private static final String POSTGRES = System.getenv("RISK_SERVER_POSTGRES");
  private static final String ROOTED_HISTORY = "[{\"code\": 6, \"event\": 8, \"msg\": \"magisk\", \"ts\": 1000}]";

  @SuppressWarnings("unchecked")
  private static Map<String, Object> json(TestClient.Reply reply) {
    assertEquals(reply.body, 200, reply.status);
    return (Map<String, Object>) Json.parse(reply.body);
  }

  private static Store store(String database, Store.Retention retention) throws SQLException {
    return Store.open(database, retention);
  }

  // What an analyst sees: the devices page, a device's verdict, the exchanges and the overview's counts.
  private static String view(TestClient client, String device) {
    Map<String, Object> devices = json(client.get("/console/api/devices?size=200"));
    Map<String, Object> exchanges = json(client.get("/console/api/exchanges?size=200"));
    Map<String, Object> verdict = json(client.get("/console/api/device?id=" + device));
    Map<String, Object> overview = json(client.get("/console/api/overview"));
    overview.remove("timeline");
    return Json.write(List.of(devices, exchanges, verdict.get("verdict"), overview));
  }

  private static void restartShowsTheSame(String database) throws Exception {
    String before;
    String rootedToken;
    try (Store store = store(database, Store.Retention.DEFAULT)) {
      store.clear();
    }
    try (RiskServer server = RiskServer.start(0, RiskServer.Retention.DEFAULT, store(database, Store.Retention.DEFAULT))) {
      TestClient client = new TestClient(server.baseUrl());
      rootedToken = client.token("app-r", "gm", Map.of("K58", "dev-rooted", "K350", ROOTED_HISTORY));
      String clean = client.token("app-r", null, Map.of("K58", "dev-clean"));
      client.situation("app-r", "gm", "{\"devTag\": \"" + clean + "\", \"scene\": \"pay\"}");
      server.behave(Map.of("mode", "empty_token"), 1);
      try {
        client.token("app-r", "gm", Map.of("K58", "dev-clean"));
      } catch (IllegalStateException expected) {
        // an empty token, counted as -1007
      }
      before = view(client, "dev-rooted");
      assertTrue(before, before.contains("\"verdict\":\"medium\""));
    }
    try (RiskServer server = RiskServer.start(0, RiskServer.Retention.DEFAULT, store(database, Store.Retention.DEFAULT))) {
      TestClient client = new TestClient(server.baseUrl());
      assertEquals(before, view(client, "dev-rooted"));
      // Tokens issued before the restart still name their device.
      assertEquals("dev-rooted", json(client.get("/api/verdict?token=" + rootedToken)).get("device"));
      // New exchanges go on after the stored ones.
      client.token("app-r", "gm", Map.of("K58", "dev-new"));
      assertEquals(5L, json(client.get("/console/api/exchanges")).get("total"));
    }
    // Holding one record in memory, the server answers an older token from what it stored.
    try (RiskServer server = RiskServer.start(0, new RiskServer.Retention(1, 1L << 30), store(database, Store.Retention.DEFAULT))) {
      Map<String, Object> verdict = json(new TestClient(server.baseUrl()).get("/api/verdict?token=" + rootedToken));
      assertEquals("dev-rooted", verdict.get("device"));
      assertEquals("medium", verdict.get("verdict"));
      assertEquals(true, ((Map<?, ?>) verdict.get("token")).get("stored"));
    }
    try (Store store = store(database, Store.Retention.DEFAULT)) {
      Map<String, Object> summary = store.summary();
      assertEquals(5L, summary.get("exchanges"));
      assertEquals(3L, summary.get("devices"));
      assertEquals("medium", store.device("dev-rooted").get("verdict"));
    }
    // Retention of what is stored: the newest 2 exchanges stay.
    try (Store store = store(database, new Store.Retention(0, 2))) {
      assertEquals(2L, store.summary().get("exchanges"));
      assertEquals(List.of(4L, 5L), List.of(store.newest(10).get(0).get("seq"), store.newest(10).get(1).get("seq")));
      store.clear();
    }
  }

  @Test
  public void sqliteFileSurvivesARestart() throws Exception {
    Path dir = Files.createTempDirectory("risk-store");
    try {
      restartShowsTheSame(dir.resolve("risk-server.db").toString());
    } finally {
      try (var files = Files.walk(dir)) {
        files.sorted(java.util.Comparator.reverseOrder()).forEach(path -> path.toFile().delete());
      }
    }
  }

  @Test
  public void postgresqlSurvivesARestart() throws Exception {
    assumeTrue("RISK_SERVER_POSTGRES names no PostgreSQL database: skipped", POSTGRES != null && !POSTGRES.isEmpty());
    restartShowsTheSame(POSTGRES);
  }

  @Test
  public void aDatabaseOfANewerSchemaIsRefused() throws Exception {
    Path file = Files.createTempFile("risk-store", ".db");
    try {
      try (Store store = store(file.toString(), Store.Retention.DEFAULT)) {
        assertEquals(Store.SCHEMA_VERSION, store.summary().get("schemaVersion"));
      }
      try (Connection connection = DriverManager.getConnection("jdbc:sqlite:" + file);
          Statement statement = connection.createStatement()) {
        statement.execute("insert into schema_version (version) values (" + (Store.SCHEMA_VERSION + 1) + ")");
      }
      try {
        store(file.toString(), Store.Retention.DEFAULT).close();
        throw new AssertionError("a newer schema was opened");
      } catch (SQLException expected) {
        assertTrue(expected.getMessage(), expected.getMessage().contains("schema version " + (Store.SCHEMA_VERSION + 1)));
      }
    } finally {
      Files.deleteIfExists(file);
      Files.deleteIfExists(Path.of(file + "-wal"));
      Files.deleteIfExists(Path.of(file + "-shm"));
    }
  }
}
