package risk.jvm.situation;

import static org.junit.Assert.assertEquals;

import com.qv.mobile.risk.a.d;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import risk.jvm.Host;
import risk.jvm.Json;
import risk.jvm.Sdk;
import risk.jvm.token.TokenServer;

/** Situation reports through the natives, and what the reference server made of them. */
final class Reports {
    /** Longest wait for a report's answer: a report whose payload is not cached collects first. */
    static final long WAIT_MS = 30000;

    private Reports() {
    }

    /** Schedules a report of the app and returns the text the host is handed ("f0100aa"). */
    static String send(String appKey, long delayMs, String... pairs) throws InterruptedException {
        int before = Host.callCount("f0100aa");
        d.e5ba099(Sdk.handle(), appKey, pairs, delayMs);
        return awaitAnswer(appKey, before);
    }

    /** The answer handed to the host after the first `before` ones. */
    static String awaitAnswer(String appKey, int before) throws InterruptedException {
        if (!Host.awaitCalls("f0100aa", before + 1, WAIT_MS)) {
            throw new AssertionError("no answer was handed to the host within " + WAIT_MS + " ms");
        }
        Host.Call call = Host.calls("f0100aa").get(before);
        assertEquals(appKey, call.arg(0));
        return (String) call.arg(1);
    }

    /** The server's report records, oldest first. */
    @SuppressWarnings("unchecked")
    static List<Map<String, Object>> records(TokenServer server) {
        List<Map<String, Object>> records = new ArrayList<>();
        for (Object record : Json.array(server.situations())) {
            records.add((Map<String, Object>) record);
        }
        return records;
    }

    /** The document of the server's latest report. */
    @SuppressWarnings("unchecked")
    static Map<String, Object> lastDocument(TokenServer server) {
        List<Map<String, Object>> records = records(server);
        if (records.isEmpty()) {
            throw new AssertionError("the server has no report");
        }
        return (Map<String, Object>) records.get(records.size() - 1).get("situation");
    }

    /** The library's default server address (a build setting), given by the test's environment. */
    static String defaultBase() {
        String base = System.getenv("RISK_SERVER_BASE_URL");
        if (base == null || base.isEmpty()) {
            throw new IllegalStateException("RISK_SERVER_BASE_URL is not set");
        }
        return base;
    }
}
