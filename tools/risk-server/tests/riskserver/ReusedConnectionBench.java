package riskserver;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;

/**
 * By hand, not a test: times situation reports on one kept-alive connection against a server in
 * this JVM.
 */
public final class ReusedConnectionBench {
  private ReusedConnectionBench() {}

  public static void main(String[] args) throws Exception {
    int rounds = args.length > 0 ? Integer.parseInt(args[0]) : 200;
    try (RiskServer server = RiskServer.start(0)) {
      TestClient client = new TestClient(server.baseUrl());
      String token = client.token("bench", "gm", Map.of("K58", "bench-device"));
      String document = "{\"devTag\": \"" + token + "\", \"os_type\": \"0\"}";
      List<Long> micros = new ArrayList<>();
      for (int i = 0; i < rounds; i++) {
        long start = System.nanoTime();
        ExchangeClient.Answer answer = client.situation("bench", "gm", document);
        if (answer.code != 0) throw new IllegalStateException("no answer: " + answer.code);
        if (i >= 10) micros.add((System.nanoTime() - start) / 1000);
      }
      Collections.sort(micros);
      System.out.printf("reports=%d median=%d us p90=%d us max=%d us%n", micros.size(), micros.get(micros.size() / 2),
          micros.get(micros.size() * 9 / 10), micros.get(micros.size() - 1));
    }
  }
}
