package riskserver;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.Base64;
import java.util.List;
import java.util.Map;
import org.junit.Test;

/** What a hostile local client or web page can do to the server: slow connections, forged hosts, floods. */
public class HostileTrafficTest {
  private static int serverThreads() {
    int count = 0;
    for (Thread thread : Thread.getAllStackTraces().keySet()) {
      if (thread.getName().startsWith("risk-server")) count++;
    }
    return count;
  }

  // The whole answer to one request sent as raw bytes (the connection closed after it).
  private static String raw(int port, String request) throws Exception {
    try (Socket socket = new Socket(InetAddress.getLoopbackAddress(), port)) {
      socket.setSoTimeout(10000);
      String closing = request.replaceFirst("\r\n", "\r\nConnection: close\r\n");
      socket.getOutputStream().write(closing.getBytes(StandardCharsets.ISO_8859_1));
      return new String(socket.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    }
  }

  @Test
  public void slowConnectionsLeaveTheConsoleAnsweringWithinASecond() throws Exception {
    try (RiskServer server = RiskServer.start(0)) {
      TestClient client = new TestClient(server.baseUrl());
      client.token("app-s", "gm", Map.of("K58", "dev-s"));
      List<Socket> slow = new ArrayList<>();
      try {
        for (int i = 0; i < 1500; i++) {
          Socket socket = new Socket(InetAddress.getLoopbackAddress(), server.port());
          socket.getOutputStream().write("GET /console/api/overview HTTP/1.1\r\nHost: 127.0.0.1".getBytes(StandardCharsets.ISO_8859_1));
          slow.add(socket);
        }
        for (int round = 0; round < 5; round++) {
          for (Socket socket : slow) {
            try {
              socket.getOutputStream().write('x'); // a header that never ends
            } catch (java.io.IOException closedByTheServer) {
              // the server made room for newer connections
            }
          }
          long start = System.nanoTime();
          TestClient.Reply overview = client.get("/console/api/overview");
          long ms = (System.nanoTime() - start) / 1_000_000;
          assertEquals(overview.body, 200, overview.status);
          assertTrue("the console answered in " + ms + " ms under 1500 slow connections", ms < 1000);
        }
        assertTrue("threads " + serverThreads(), serverThreads() <= HttpFront.WORKERS + 2);
        assertTrue("connections held " + server.openConnections(), server.openConnections() <= HttpFront.MAX_CONNECTIONS);
      } finally {
        for (Socket socket : slow) socket.close();
      }
    }
  }

  @Test
  public void aRequestNotSentWholeInTimeIsCut() throws Exception {
    try (RiskServer server = RiskServer.start(0);
        Socket socket = new Socket(InetAddress.getLoopbackAddress(), server.port())) {
      socket.setSoTimeout((int) HttpFront.REQUEST_TIME_MS + 5000);
      OutputStream out = socket.getOutputStream();
      out.write("POST /udid/m1 HTTP/1.1\r\nHost: 127.0.0.1:".getBytes(StandardCharsets.ISO_8859_1));
      long start = System.nanoTime();
      InputStream in = socket.getInputStream();
      assertEquals("closed without an answer", -1, in.read());
      long ms = (System.nanoTime() - start) / 1_000_000;
      assertTrue("cut after " + ms + " ms", ms >= HttpFront.REQUEST_TIME_MS - 500 && ms < HttpFront.REQUEST_TIME_MS + 3000);
    }
  }

  @Test
  public void stateChangesOnlyByPostFromItsOwnOriginAndOnlyForItsOwnHost() throws Exception {
    try (RiskServer server = RiskServer.start(0)) {
      TestClient client = new TestClient(server.baseUrl());
      client.token("app-h", "gm", Map.of("K58", "dev-h"));
      int port = server.port();
      String self = "127.0.0.1:" + port;
      String[][] cases = {
        // request, expected status line, expected text
        {"GET /admin/reset HTTP/1.1\r\nHost: " + self + "\r\n\r\n", "405", "POST only"},
        {"GET /admin/behave?mode=close&times=-1 HTTP/1.1\r\nHost: " + self + "\r\n\r\n", "405", "POST only"},
        {"POST /admin/reset HTTP/1.1\r\nHost: " + self + "\r\nOrigin: http://evil.example\r\nContent-Length: 0\r\n\r\n",
          "403", "no state change from the origin http://evil.example"},
        {"POST /admin/reset HTTP/1.1\r\nHost: " + self + "\r\nSec-Fetch-Site: cross-site\r\nContent-Length: 0\r\n\r\n",
          "403", "no state change from another site"},
        {"GET /admin/requests HTTP/1.1\r\nHost: evil.example:" + port + "\r\n\r\n", "403", "only requests addressed to " + self},
        {"GET /console/api/overview HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n", "403", "only requests addressed to " + self},
        {"GET /admin/requests HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n", "403", "only requests addressed to " + self},
        {"GET /admin/requests HTTP/1.1\r\n\r\n", "403", "only requests addressed to " + self},
        {"POST /udid/m1 HTTP/1.1\r\nHost: " + self + "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "411", "Content-Length"},
      };
      for (String[] c : cases) {
        String answer = raw(port, c[0]);
        assertTrue(c[0] + " -> " + answer, answer.startsWith("HTTP/1.1 " + c[1] + " "));
        assertTrue(c[0] + " -> " + answer, answer.contains(c[2]));
      }
      assertEquals("nothing was reset", 1, server.records().size());
      assertEquals(200, client.post("/admin/reset", "application/x-www-form-urlencoded", "").status);
      assertEquals(0, server.records().size());
    }
  }

  @Test
  public void memoryStaysWithinTheBoundUnderAFloodOfLargeReports() throws Exception {
    long bound = 16L * 1024 * 1024;
    try (RiskServer server = RiskServer.start(0, new RiskServer.Retention(1000, bound))) {
      TestClient client = new TestClient(server.baseUrl());
      long before = usedHeap();
      byte[] noise = new byte[3 * 1024 * 1024]; // 4 MiB of Base64, which does not compress
      SecureRandom random = new SecureRandom();
      for (int i = 0; i < 20; i++) {
        random.nextBytes(noise);
        String document = "{\"devTag\": \"flood\", \"pad\": \"" + Base64.getEncoder().encodeToString(noise) + "\"}";
        assertEquals(0, client.situation("app-m", "gm", document).code);
      }
      long grown = usedHeap() - before;
      @SuppressWarnings("unchecked")
      Map<String, Object> retention = (Map<String, Object>) Json.parse(client.get("/admin/retention").body);
      assertTrue(retention.toString(), (Long) retention.get("bytes") <= bound);
      assertTrue(retention.toString(), (Long) retention.get("droppedRecords") >= 16);
      // The kept documents are held twice at most (the parsed text and its record), plus slack.
      assertTrue("the heap grew by " + (grown >> 20) + " MiB", grown < 3 * bound);
    }
  }

  private static long usedHeap() throws InterruptedException {
    Runtime runtime = Runtime.getRuntime();
    for (int i = 0; i < 3; i++) {
      System.gc();
      Thread.sleep(100);
    }
    return runtime.totalMemory() - runtime.freeMemory();
  }
}
