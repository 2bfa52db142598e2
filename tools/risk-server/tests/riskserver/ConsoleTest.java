package riskserver;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import org.junit.AfterClass;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;

/** The console's JSON from exchanges built as the library builds them, and its answers to bad input. */
public class ConsoleTest {
  private static RiskServer server;
  private static TestClient client;

  @BeforeClass
  public static void start() throws Exception {
    server = RiskServer.start(0);
    client = new TestClient(server.baseUrl());
  }

  @AfterClass
  public static void stop() {
    server.close();
  }

  @Before
  public void reset() {
    server.reset();
  }

  @SuppressWarnings("unchecked")
  private static Map<String, Object> json(TestClient.Reply reply) {
    assertEquals(reply.body, 200, reply.status);
    return (Map<String, Object>) Json.parse(reply.body);
  }

  @SuppressWarnings("unchecked")
  private static List<Map<String, Object>> list(Map<String, Object> map, String name) {
    return (List<Map<String, Object>>) map.get(name);
  }

  @SuppressWarnings("unchecked")
  private static Map<String, Object> member(List<Map<String, Object>> rows, String key) {
    for (Map<String, Object> row : rows) {
      if (key.equals(row.get("key"))) return row;
    }
    throw new AssertionError("no " + key + " in " + rows);
  }

  @Test
  public void deviceShowsItsKeysByNameItsEventsAndItsReportsNewestFirst() throws Exception {
    Map<String, String> data = new LinkedHashMap<>();
    data.put("K58", "dev-a");
    data.put("K56", "android-id");
    data.put("K136", "11");
    data.put("user_channel", "store");
    data.put("K9999", "from a newer library");
    data.put("K350", "[{\"code\": 3, \"event\": 8, \"msg\": \"su\", \"ts\": 1000}, {\"code\": 4, \"event\": 1000, \"msg\": \"hi\", \"ts\": 2000}]");
    String token = client.token("app-c", "gm", data);
    client.situation("app-c", "gm", "{\"devTag\": \"" + token + "\", \"scene\": \"pay\"}");
    client.situation("app-c", "gm", "{\"devTag\": \"" + token + "\", \"scene\": \"login\", "
        + "\"K350\": \"[{\\\"code\\\": 1, \\\"event\\\": 1000, \\\"msg\\\": \\\"\\\", \\\"ts\\\": 3000}]\"}");
    client.situation("app-c", "gm", "{\"devTag\": \"someone else's\"}");

    Map<String, Object> device = json(client.get("/console/api/device?id=dev-a"));
    List<Map<String, Object>> fingerprint = list(device, "fingerprint");
    assertEquals("installation identifier", member(fingerprint, "K58").get("name"));
    Map<String, Object> androidId = member(fingerprint, "K56");
    assertEquals("Android ID", androidId.get("name"));
    assertEquals(64L, androidId.get("privacyBit"));
    assertEquals("call parameter channel", member(fingerprint, "user_channel").get("name"));
    assertEquals(false, member(fingerprint, "K9999").get("known"));
    assertEquals(List.of("K9999"), device.get("unknownKeys"));

    List<Map<String, Object>> events = list(device, "events");
    assertEquals(3, events.size());
    assertEquals(List.of(3000L, 2000L, 1000L), List.of(events.get(0).get("ts"), events.get(1).get("ts"), events.get(2).get("ts")));
    assertEquals("the host reports a phone call", events.get(0).get("meaning"));
    assertEquals("EVENT_HOST", events.get(1).get("typeName"));
    assertEquals("the host reports a text", events.get(1).get("meaning"));
    assertEquals("hi", events.get(1).get("msg"));
    assertEquals("a superuser binary or superuser package is present", events.get(2).get("meaning"));

    @SuppressWarnings("unchecked")
    Map<String, Object> reports = (Map<String, Object>) device.get("reports");
    assertEquals(2L, reports.get("total"));
    List<Map<String, Object>> items = list(reports, "items");
    assertEquals("login", member(list(items.get(0), "members"), "scene").get("value"));
    assertEquals("scene", member(list(items.get(1), "members"), "scene").get("name"));
    @SuppressWarnings("unchecked")
    Map<String, Object> tokens = (Map<String, Object>) device.get("tokens");
    assertEquals(token, list(tokens, "items").get(0).get("token"));

    Map<String, Object> overview = json(client.get("/console/api/overview"));
    assertEquals(1L, overview.get("devices"));
    assertEquals(3L, overview.get("reports"));
    assertEquals(1L, overview.get("unattributedReports"));
    assertEquals(1L, member(list(overview, "riskCodes"), "K136").get("devices"));
    assertEquals(0L, member(list(overview, "riskCodes"), "K130").get("devices"));
    Map<String, Object> unattributed = json(client.get("/console/api/unattributed"));
    assertEquals(1L, unattributed.get("total"));
  }

  @Test
  public void failuresAreCountedByTheLibrarysCodeWithItsText() throws Exception {
    server.behave(Map.of("mode", "status", "status", "-10006"), 2);
    server.behave(Map.of("mode", "garbage"), 1);
    for (int i = 0; i < 3; i++) {
      try {
        client.token("app-f", null, Map.of("K58", "dev-f"));
      } catch (IllegalStateException | com.google.protobuf.InvalidProtocolBufferException expected) {
        // the exchange failed as planned
      }
    }
    List<Map<String, Object>> failures = list(json(client.get("/console/api/overview")), "failures");
    assertEquals(2, failures.size());
    assertEquals(-1002L, failures.get(0).get("code"));
    assertEquals(1L, failures.get(0).get("count"));
    assertEquals(-1008L, failures.get(1).get("code"));
    assertEquals(2L, failures.get(1).get("count"));
    assertEquals("kResponseStatus10006", failures.get(1).get("name"));
    assertEquals("the server answered status -10006", failures.get(1).get("text"));
  }

  @Test
  public void emptyTokensCountAsTheLibrarysCodeAndAClosedConnectionAsTheServersOwnAction() throws Exception {
    server.behave(Map.of("mode", "empty_token"), 1);
    server.behave(Map.of("mode", "nul_token"), 1);
    server.behave(Map.of("mode", "close"), 1);
    for (int i = 0; i < 3; i++) {
      try {
        client.token("app-e", "gm", Map.of("K58", "dev-e"));
      } catch (IllegalStateException expected) {
        // an empty token, or a connection closed twice
      }
    }
    Map<String, Object> overview = json(client.get("/console/api/overview"));
    List<Map<String, Object>> failures = list(overview, "failures");
    assertEquals(failures.toString(), 1, failures.size());
    assertEquals(-1007L, failures.get(0).get("code"));
    assertEquals(2L, failures.get(0).get("count"));
    assertEquals("kTokenEmpty", failures.get(0).get("name"));
    List<Map<String, Object>> actions = list(overview, "serverActions");
    assertEquals(1, actions.size());
    assertEquals("close", actions.get(0).get("action"));
    assertEquals(1L, actions.get(0).get("count"));
    // The host sent the closed request again and got its token.
    Map<String, Object> exchanges = json(client.get("/console/api/exchanges"));
    assertEquals(4L, exchanges.get("total"));
    assertEquals(null, list(exchanges, "items").get(0).get("failureCode"));
    assertEquals("close", list(exchanges, "items").get(1).get("serverAction"));
  }

  @SuppressWarnings("unchecked")
  private static List<Object> ids(TestClient.Reply reply) {
    List<Object> ids = new java.util.ArrayList<>();
    for (Map<String, Object> row : list(json(reply), "items")) ids.add(row.get("id"));
    return ids;
  }

  @Test
  public void devicesAreFoundBySearchAndFilterAndExportedAsListed() throws Exception {
    String rootedToken = client.token("app-x", "gm", Map.of("K58", "dev-rooted", "K136", "11", "user_account", "acct-77",
        "K350", "[{\"code\": 3, \"event\": 8, \"msg\": \"su\", \"ts\": 1000}]"));
    client.token("app-y", "gm", Map.of("K58", "dev-clean", "user_account", "=HYPERLINK(\"x\")"));
    Thread.sleep(5); // seen later than dev-clean
    server.behave(Map.of("mode", "empty_token"), 1);
    try {
      client.token("app-y", "gm", Map.of("K58", "dev-failing"));
    } catch (IllegalStateException expected) {
      // the empty token
    }
    Object[][] cases = {
      {"", List.of("dev-rooted", "dev-failing", "dev-clean")}, // riskiest first, then newest
      {"q=" + rootedToken, List.of("dev-rooted")},
      {"q=acct-77", List.of("dev-rooted")},
      {"q=DEV-CL", List.of("dev-clean")},
      {"q=app-y", List.of("dev-failing", "dev-clean")},
      {"q=" + ExchangeClient.DEFAULT_PACKAGE + "&verdict=medium", List.of("dev-rooted")},
      {"risk=K136", List.of("dev-rooted")},
      {"app=app-x", List.of("dev-rooted")},
      {"failure=-1007", List.of("dev-failing")},
      {"from=" + (System.currentTimeMillis() + 60_000), List.of()},
      {"to=1", List.of()},
    };
    for (Object[] c : cases) {
      assertEquals((String) c[0], c[1], ids(client.get("/console/api/devices?" + c[0])));
    }
    assertEquals(400, client.get("/console/api/devices?failure=abc").status);
    TestClient.Reply csv = client.get("/console/api/export?format=csv&app=app-y");
    assertEquals(200, csv.status);
    String[] lines = csv.body.split("\r\n");
    assertEquals(3, lines.length);
    assertTrue(lines[0], lines[0].startsWith("id,verdict,score,reasons,apps"));
    assertTrue(lines[1], lines[1].startsWith("dev-failing,"));
    assertTrue(lines[2], lines[2].startsWith("dev-clean,"));
    @SuppressWarnings("unchecked")
    List<Map<String, Object>> exported = (List<Map<String, Object>>) Json.parse(client.get("/console/api/export?format=json&app=app-y").body);
    assertEquals(List.of("dev-failing", "dev-clean"), List.of(exported.get(0).get("id"), exported.get(1).get("id")));
    String[][] cells = {
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""}, {"-1007", "-1007"}, {"a,b", "\"a,b\""}, {"plain", "plain"}, {"+1", "'+1"}};
    for (String[] c : cells) assertEquals(c[0], c[1], Console.csvCell(c[0]));
  }

  @Test
  public void aRequestRefusedForItsSignatureIsTiedToTheDeviceItNamesAndTakesNothingFromIt() throws Exception {
    client.token("app-s", "gm", Map.of("K58", "dev-signed", "K56", "first"));
    server.behave(Map.of("mode", "bad_sign"), 1);
    try {
      client.token("app-s", "gm", Map.of("K58", "dev-signed", "K56", "forged"));
    } catch (IllegalStateException expected) {
      // refused
    }
    Map<String, Object> device = json(client.get("/console/api/device?id=dev-signed"));
    assertEquals(2L, device.get("exchanges"));
    List<Map<String, Object>> failed = list(device, "failed");
    assertEquals(1, failed.size());
    assertEquals("signature", failed.get(0).get("refused"));
    assertEquals(-1002L, failed.get(0).get("failureCode"));
    assertEquals("first", member(list(device, "fingerprint"), "K56").get("value"));
  }

  @Test
  public void whatTheRetentionDropsLeavesTheDevicesAndCountsToo() throws Exception {
    try (RiskServer small = RiskServer.start(0, new RiskServer.Retention(3, 1L << 30))) {
      TestClient to = new TestClient(small.baseUrl());
      to.token("app-d", "gm", Map.of("K58", "dev-old", "K136", "11",
          "K350", "[{\"code\": 3, \"event\": 8, \"msg\": \"su\", \"ts\": 1000}]"));
      to.token("app-d", "gm", Map.of("K58", "dev-old"));
      to.token("app-d", "gm", Map.of("K58", "dev-new"));
      to.token("app-d", "gm", Map.of("K58", "dev-new"));
      // The first exchange, the only one with the root finding, is gone.
      Map<String, Object> old = json(to.get("/console/api/device?id=dev-old"));
      assertEquals(1L, old.get("exchanges"));
      assertEquals(0L, ((Map<?, ?>) old.get("verdict")).get("score"));
      to.token("app-d", "gm", Map.of("K58", "dev-new"));
      assertEquals(404, to.get("/console/api/device?id=dev-old").status);
      Map<String, Object> overview = json(to.get("/console/api/overview"));
      assertEquals(1L, overview.get("devices"));
      assertEquals(3L, overview.get("tokenExchanges"));
      assertEquals(3L, list(overview, "apps").get(0).get("tokenExchanges"));
      @SuppressWarnings("unchecked")
      Map<String, Object> retention = (Map<String, Object>) Json.parse(to.get("/admin/retention").body);
      assertEquals(2L, retention.get("droppedRecords"));
    }
  }

  @Test
  public void thousandsOfExchangesArePaged() throws Exception {
    for (int i = 0; i < 2000; i++) client.token("app-p", i % 2 == 0 ? "gm" : null, Map.of("K58", "dev-" + i));
    Map<String, Object> devices = json(client.get("/console/api/devices?page=3&size=50"));
    assertEquals(2000L, devices.get("total"));
    assertEquals(40L, devices.get("pages"));
    assertEquals(50, list(devices, "items").size());
    Map<String, Object> last = json(client.get("/console/api/exchanges?page=40&size=50"));
    assertEquals(50, list(last, "items").size());
    assertEquals("oldest last", 1L, list(last, "items").get(49).get("seq"));
    assertEquals(0, list(json(client.get("/console/api/exchanges?page=41&size=50")), "items").size());
    TestClient.Reply overview = client.get("/console/api/overview");
    assertTrue("the overview stays small: " + overview.body.length(), overview.body.length() < 20000);
  }

  @Test
  public void badInputGetsAClearMessageAndA4xxAndTheServerKeepsServing() {
    String huge = "x".repeat(100_000);
    Object[][] cases = {
      {client.get("/console/api/device?id=nobody"), 404, "no device with the installation identifier 'nobody'"},
      {client.get("/console/api/device"), 400, "give the device's installation identifier"},
      {client.get("/console/api/device?id=" + "y".repeat(5000)), 404, "yyy...'"},
      {client.get("/console/api/devices?page=0"), 400, "page must be a whole number from 1"},
      {client.get("/console/api/devices?page=abc"), 400, "page must be a whole number from 1"},
      {client.get("/console/api/devices?size=100000"), 400, "size is at most 200"},
      // A malformed escape is refused before any handler.
      {client.get("/console/api/devices?page=%zz"), 400, "Bad Request"},
      {client.get("/console/api/nothing"), 404, "no console path 'nothing'"},
      {client.get("/console/nothing.js"), 404, "no console page"},
      {client.get("/console/api/devices?q=" + huge), 414, "the address is longer than"},
      {client.get("/console/api/decode-local"), 405, "POST only"},
      {client.form("/console/api/decode-local", "token", "not!a!token"), 400, "not a readable Local token: a Local token has 6 fields"},
      {client.form("/console/api/decode-local", "token", "%%%%!app!sign!v!gm!0"), 400, "not a readable Local token: the first field is not URL-safe Base64"},
      {client.form("/console/api/decode-local", "token", "AAAAAAAAAAAAAAAAAAAAAA!app!sign!v!gm!0"), 400, "does not decipher"},
      {client.form("/console/api/decode-local"), 400, "paste a Local token"},
      {client.form("/console/api/open-snapshot", "appKey", "app-1", "snapshot", "!!"), 400, "not a readable snapshot: the snapshot is not standard Base64"},
      {client.form("/console/api/open-snapshot", "appKey", "app-1", "text", "x", "snapshot", SealedSnapshotTest.SEALED), 400, "does not open with this app key and text"},
      {client.form("/console/api/open-snapshot", "snapshot", "AAAA"), 400, "give the app key and the snapshot"},
      {client.form("/console/api/open-snapshot", "appKey", "a", "snapshot", "x".repeat(300_000)), 413, "the form is larger than"},
      {client.post("/console/api/open-snapshot", "text/plain", "appKey=a"), 415, "application/x-www-form-urlencoded"},
    };
    for (Object[] c : cases) {
      TestClient.Reply reply = (TestClient.Reply) c[0];
      assertEquals(c[2] + ": " + reply.body, c[1], reply.status);
      assertTrue(c[2] + ": " + reply.body, reply.body.contains((String) c[2]));
      assertFalse("no stack trace: " + reply.body, reply.body.contains("\tat ") || reply.body.contains("java."));
    }
    assertEquals(200, client.get("/console/api/overview").status);
    assertEquals(200, client.get("/console/").status);
  }

  @Test
  public void formsShowTheSnapshotsMembersByName() {
    Map<String, Object> opened = json(client.form("/console/api/open-snapshot", "appKey", "app-1", "text", "order 42",
        "snapshot", SealedSnapshotTest.SEALED));
    List<Map<String, Object>> members = list(opened, "members");
    assertEquals("scene", member(members, "K3000").get("name"));
    assertEquals("call parameter channel", member(members, "user_channel").get("name"));
    assertEquals("snapshot time, ms", member(members, "timestamp").get("name"));
  }

  @Test
  public void pageAndAssetsComeFromTheServerItself() {
    TestClient.Reply page = client.get("/console/");
    assertTrue(page.body.contains("<script src=\"/console/console.js\""));
    assertFalse("no outside address", page.body.matches("(?s).*(src|href)=\"(https?:)?//.*"));
    assertEquals(200, client.get("/console/console.js").status);
    assertEquals(200, client.get("/console/console.css").status);
  }
}
