package risk.jvm.token;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.Host;
import risk.jvm.RiskLog;
import risk.jvm.Sdk;

/** A caller waits at most "KEY_DELAY_MS_TIME" for the network thread; a late token is kept. */
public class TokenWaitTest {
    private static final long SERVER_DELAY_MS = 8000;
    private static TokenServer server;

    @BeforeClass
    public static void startServer() throws Exception {
        server = TokenServer.start();
        // The host's own read timeout must outlast the slow server.
        Host.answer("fc7ec8a", args -> TokenServer.post((String) args[0], (byte[]) args[1], 20000));
    }

    @AfterClass
    public static void stopServer() throws Exception {
        server.close();
    }

    private static final class Outcome {
        final long waitedMs;
        final String token;

        Outcome(long waitedMs, String token) {
            this.waitedMs = waitedMs;
            this.token = token;
        }
    }

    private static Outcome ask(String app, String delay, boolean refresh) {
        List<String> pairs = new ArrayList<>(List.of("KEY_URL", server.baseUrl()));
        if (refresh) {
            pairs.addAll(List.of("PRIVATE_CLEAR_TOKEN", "true"));
        }
        if (delay != null) {
            pairs.addAll(List.of("KEY_DELAY_MS_TIME", delay));
        }
        long started = System.nanoTime();
        String token = d.e19e709(Sdk.handle(), app, pairs.toArray(new String[0]));
        return new Outcome(TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - started), token);
    }

    // Every row has its own app, and all rows run at once against the 8 s server. A first, quick
    // token per app takes the collect off the measured calls' own threads.
    @Test
    public void delaySettingBoundsTheWaitAndALateTokenServesTheNextCall() throws Exception {
        Object[][] cases = {
            // delay, least wait, most wait, gets the new token (else the earlier one, after the timeout)
            {null, 5000L, 6500L, false},
            {"0", 5000L, 6500L, false},
            {"-5", 5000L, 6500L, false},
            {"later", 5000L, 6500L, false},
            {"250", 250L, 1500L, false},
            {"100000", SERVER_DELAY_MS, 15000L, true},
        };
        String[] earlier = new String[cases.length];
        for (int i = 0; i < cases.length; i++) {
            earlier[i] = ask("wait-" + i, null, false).token;
            assertFalse(earlier[i], earlier[i].contains("!"));
        }
        server.behave("mode=delay&ms=" + SERVER_DELAY_MS, -1);
        ExecutorService callers = Executors.newFixedThreadPool(cases.length);
        try {
            List<Future<Outcome>> outcomes = new ArrayList<>();
            for (int i = 0; i < cases.length; i++) {
                String app = "wait-" + i;
                String delay = (String) cases[i][0];
                outcomes.add(callers.submit(() -> ask(app, delay, true)));
            }
            for (int i = 0; i < cases.length; i++) {
                Outcome outcome = outcomes.get(i).get(60, TimeUnit.SECONDS);
                String row = cases[i][0] + " waited " + outcome.waitedMs + " ms for " + outcome.token;
                assertTrue(row, outcome.waitedMs >= (Long) cases[i][1]);
                assertTrue(row, outcome.waitedMs < (Long) cases[i][2]);
                boolean fresh = (Boolean) cases[i][3];
                assertEquals(row, fresh, !outcome.token.equals(earlier[i]));
                assertFalse(row, outcome.token.contains("!"));
            }
        } finally {
            callers.shutdownNow();
        }
        assertEquals(5, RiskLog.count('W', "timeout(2) !"));

        // The requests went on; the late token of an app is there for its next call.
        for (int i = 0; i < 100 && RiskLog.count('W', "http cost") < 2 * cases.length; i++) {
            Thread.sleep(100);
        }
        String issued = null;
        for (String record : server.records()) {
            if ("wait-0".equals(TokenServer.field(record, "app_key"))) {
                issued = TokenServer.field(record, "token");
            }
        }
        // "http cost" is logged before the reply is read and stored: give the late token a moment
        // to be published, asking only the cache meanwhile.
        int requests = server.records().size();
        Outcome next = ask("wait-0", null, false);
        for (int i = 0; i < 50 && !next.token.equals(issued); i++) {
            Thread.sleep(100);
            next = ask("wait-0", null, false);
        }
        assertEquals(issued, next.token);
        assertTrue("served from the cache", next.waitedMs < 2000);
        assertEquals("no further request", requests, server.records().size());
    }
}
