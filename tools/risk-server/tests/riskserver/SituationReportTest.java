package riskserver;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import java.io.InputStream;
import java.io.OutputStream;
import java.net.HttpURLConnection;
import java.net.URL;
import java.util.List;
import java.util.Map;
import org.junit.AfterClass;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;

/** Situation reports posted as the library posts them, under both schemes. */
public class SituationReportTest {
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
  private static List<Map<String, Object>> situations() {
    return (List<Map<String, Object>>) Json.parse(client.get("/admin/situations").body);
  }

  @Test
  public void reportIsKeptAsJsonAndTiedToTheDeviceItsTokenWasIssuedTo() throws Exception {
    for (String alg : new String[] {null, "gm"}) {
      server.reset();
      String token = client.token("app-1", alg, Map.of("K58", "device-" + alg, "K8", "v7"));
      ExchangeClient.Answer answer = client.situation("app-1", alg,
          "{\"devTag\": \"" + token + "\", \"os_type\": \"0\", \"K350\": \"[]\"}");
      assertEquals(alg, 0, answer.code);
      assertEquals("{\"status\":0,\"members\":3,\"device\":\"device-" + alg + "\"}", answer.text());

      List<Map<String, Object>> kept = situations();
      assertEquals(1, kept.size());
      Map<String, Object> record = kept.get(0);
      assertEquals("/udid/sa-m", record.get("path"));
      assertEquals(true, record.get("signValid"));
      assertEquals(alg == null ? "legacy" : "gm", record.get("alg"));
      assertEquals(Map.of("devTag", token, "os_type", "0", "K350", "[]"), record.get("situation"));
      assertEquals("device-" + alg, record.get("device"));
      assertEquals("the token exchange is kept beside it", 2, Json.write(Json.parse(client.get("/admin/requests").body))
          .split("\"seq\"").length - 1);
    }
  }

  @Test
  public void reportWithoutAKnownTokenIsKeptUnattributed() {
    String[] documents = {"{\"os_type\": \"0\"}", "{\"devTag\": \"T-not-issued\"}", "{\"devTag\": 7}", ""};
    for (String document : documents) {
      ExchangeClient.Answer answer = client.situation("app-2", "gm", document);
      assertEquals(document, 0, answer.code);
      assertTrue(document + ": " + answer.text(), answer.text().startsWith("{\"status\":0,\"members\":"));
      assertTrue(answer.text(), !answer.text().contains("device"));
    }
    List<Map<String, Object>> kept = situations();
    assertEquals(documents.length, kept.size());
    for (Map<String, Object> record : kept) assertNull(record.get("device"));
    assertEquals("an empty document is kept as an empty one", Map.of(), kept.get(3).get("situation"));
  }

  @Test
  public void documentThatIsNotAJsonObjectIsRefusedAndRecorded() {
    String deep = "{\"a\":".repeat(100) + "1" + "}".repeat(100);
    for (String document : new String[] {"[1, 2]", "{\"a\": ", "not json", deep, "{\"a\": 1} trailing"}) {
      ExchangeClient.Answer answer = client.situation("app-3", null, document);
      assertEquals(document, 400, answer.httpStatus);
      assertEquals("the plain-text refusal does not decipher", FailureCode.NOT_DECIPHERED, answer.code);
    }
    List<Map<String, Object>> kept = situations();
    assertEquals(5, kept.size());
    for (Map<String, Object> record : kept) {
      assertTrue(String.valueOf(record.get("error")), String.valueOf(record.get("error")).startsWith("situation document is not a JSON object"));
      assertEquals(-1002L, record.get("failureCode"));
    }
  }

  @Test
  public void everyMisbehaviourWorksOnReportsToo() {
    Object[][] cases = {
      {"close", FailureCode.NO_REPLY, -1},
      {"garbage", FailureCode.NOT_DECIPHERED, 200},
      {"bad_sign", FailureCode.NOT_DECIPHERED, 403},
      {"truncated", FailureCode.NOT_UNPACKED, 200},
      {"empty_payload", FailureCode.NOT_UNPACKED, 200},
      {"http_error", 0, 500},
    };
    for (Object[] c : cases) {
      server.reset();
      server.behave(Map.of("mode", (String) c[0]), -1);
      ExchangeClient.Answer answer = client.situation("app-4", "gm", "{\"os_type\": \"0\"}");
      assertEquals((String) c[0], c[1], answer.code);
      if ((int) c[2] > 0) assertEquals((String) c[0], c[2], answer.httpStatus);
      Map<String, Object> record = situations().get(0);
      // A dropped connection is recorded as the server's action: the client may send it again.
      boolean dropped = c[0].equals("close");
      assertEquals((String) c[0], (int) c[1] == 0 || dropped ? null : (long) (int) c[1], record.get("failureCode"));
      assertEquals((String) c[0], dropped ? "close" : null, record.get("serverAction"));
    }
    server.reset();
    server.behave(Map.of("mode", "status", "status", "-10001"), 1);
    assertEquals("{\"status\":-10001,\"members\":1}", client.situation("app-4", "gm", "{\"os_type\": \"0\"}").text());

    server.behave(Map.of("mode", "delay", "ms", "300"), 1);
    long start = System.nanoTime();
    ExchangeClient.Answer late = client.situation("app-4", "gm", "{}");
    assertEquals(0, late.code);
    assertTrue("answered after the delay", System.nanoTime() - start >= 300_000_000L);
  }

  /**
   * With Nagle on, the second segment of every answer on a kept-alive connection waits for the
   * client's delayed acknowledgement, about 40 ms; no exchange on loopback takes that long.
   */
  @Test
  public void reusedConnectionAnswersWithoutTheAcknowledgementStall() throws Exception {
    long fastest = Long.MAX_VALUE;
    // A POST with a body that changes nothing: zero more exchanges of the normal behaviour.
    URL url = new URL(server.baseUrl() + "/admin/behave?mode=ok&times=0");
    for (int i = 0; i < 12; i++) {
      long start = System.nanoTime();
      HttpURLConnection connection = (HttpURLConnection) url.openConnection();
      connection.setRequestMethod("POST");
      connection.setDoOutput(true);
      try (OutputStream out = connection.getOutputStream()) {
        out.write(new byte[64]);
      }
      try (InputStream in = connection.getInputStream()) {
        in.readAllBytes(); // read to the end and closed: the connection goes back to the keep-alive cache
      }
      if (i > 1) fastest = Math.min(fastest, System.nanoTime() - start);
    }
    assertTrue("fastest reused exchange took " + fastest / 1000 + " µs", fastest < 30_000_000L);
  }
}
