package riskserver;

import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;

/**
 * By hand, not a test: fills a server in this JVM with DEVICES devices and 10 exchanges each
 * (8 token requests, 2 reports), sent as the library sends them, then times every console query
 * (5 untimed runs, then 15 timed) against the goal of 200 ms and prints the heap the server holds.
 *   java -Xmx2g -cp ... riskserver.ConsoleScaleBench [DEVICES]
 */
public final class ConsoleScaleBench {
  private static final long GOAL_MS = 200;
  private static final String[] APPS = {"bench-a", "bench-b", "bench-c"};

  private ConsoleScaleBench() {}

  private static Map<String, String> fingerprint(int device, int exchange) {
    Map<String, String> data = new LinkedHashMap<>();
    data.put("K58", "device-" + device);
    data.put("K451", String.valueOf(System.currentTimeMillis()));
    data.put("user_account", "acct-" + device);
    for (int key = 1; key <= 30; key++) data.put("K" + (1000 + key), "property value " + key + " of " + device);
    StringBuilder history = new StringBuilder("[{\"code\": 3, \"event\": 1000, \"msg\": \"host\", \"ts\": 1}");
    if (device % 10 == 0) {
      history.append(", {\"code\": 3, \"event\": 8, \"msg\": \"su\", \"ts\": 2}");
      data.put("K136", "11");
    }
    if (device % 7 == 0 && exchange > 3) history.append(", {\"code\": 38, \"event\": 5, \"msg\": \"agent\", \"ts\": 3}");
    data.put("K350", history.append("]").toString());
    return data;
  }

  public static void main(String[] args) throws Exception {
    int devices = args.length > 0 ? Integer.parseInt(args[0]) : 10_000;
    try (RiskServer server = RiskServer.start(0, new RiskServer.Retention(200_000, 1L << 30))) {
      TestClient client = new TestClient(server.baseUrl());
      long start = System.nanoTime();
      ExecutorService senders = Executors.newFixedThreadPool(8);
      List<Future<String>> tokens = new ArrayList<>();
      for (int device = 0; device < devices; device++) {
        int id = device;
        tokens.add(senders.submit(() -> {
          String token = null;
          String app = APPS[id % APPS.length];
          for (int exchange = 0; exchange < 8; exchange++) token = client.token(app, "gm", fingerprint(id, exchange));
          for (int report = 0; report < 2; report++) client.situation(app, "gm", "{\"devTag\": \"" + token + "\", \"scene\": \"pay\"}");
          return token;
        }));
      }
      String someToken = null;
      for (Future<String> token : tokens) someToken = token.get();
      senders.shutdown();
      System.out.printf("filled: %d devices, %d exchanges in %.1f s%n", devices, server.records().size(),
          (System.nanoTime() - start) / 1e9);
      Runtime runtime = Runtime.getRuntime();
      for (int i = 0; i < 3; i++) System.gc();
      System.out.printf("heap in use after a collection: %d MiB (max %d MiB)%n",
          (runtime.totalMemory() - runtime.freeMemory()) >> 20, runtime.maxMemory() >> 20);

      String[] queries = {
        "/console/api/overview",
        "/console/api/devices?page=1&size=20",
        "/console/api/devices?page=" + (devices / 20) + "&size=20",
        "/console/api/devices?q=" + someToken,
        "/console/api/devices?q=acct-4242",
        "/console/api/devices?verdict=high",
        "/console/api/devices?risk=K136&app=bench-b",
        "/console/api/devices?failure=-1007",
        "/console/api/devices?from=0&to=" + System.currentTimeMillis(),
        "/console/api/device?id=device-70",
        "/console/api/exchanges?page=1&size=20",
        "/console/api/exchanges?page=" + (devices / 2) + "&size=20",
        "/console/api/app?key=bench-a",
        "/console/api/export?format=csv&verdict=high",
        "/api/verdict?token=" + someToken,
      };
      boolean allWithin = true;
      for (String query : queries) {
        List<Long> micros = new ArrayList<>();
        for (int i = 0; i < 5; i++) client.get(query); // compiled before it is timed
        for (int i = 0; i < 15; i++) {
          long begin = System.nanoTime();
          TestClient.Reply reply = client.get(query);
          if (reply.status != 200) throw new IllegalStateException(query + ": " + reply.status + " " + reply.body);
          micros.add((System.nanoTime() - begin) / 1000);
        }
        Collections.sort(micros);
        long worst = micros.get(micros.size() - 1);
        allWithin &= worst <= GOAL_MS * 1000;
        System.out.printf("%-60s median %6.1f ms  max %6.1f ms%n", query.length() > 60 ? query.substring(0, 57) + "..." : query,
            micros.get(micros.size() / 2) / 1000.0, worst / 1000.0);
      }
      System.out.println(allWithin ? "every query within " + GOAL_MS + " ms" : "SOME QUERY OVER " + GOAL_MS + " ms");
    }
  }
}
