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
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.Host;
import risk.jvm.RiskLog;
import risk.jvm.Sdk;

/** At most one request per app at a time and at most 16 started per minute, per app. */
public class TokenThrottleTest {
    private static TokenServer server;
    private long handle;

    @BeforeClass
    public static void startServer() throws Exception {
        server = TokenServer.start();
    }

    @AfterClass
    public static void stopServer() throws Exception {
        server.close();
    }

    @Before
    public void setUp() {
        Host.reset();
        server.reset();
        handle = Sdk.handle();
    }

    private String[] pairs(String... more) {
        List<String> all = new ArrayList<>(List.of("KEY_URL", server.baseUrl()));
        all.addAll(List.of(more));
        return all.toArray(new String[0]);
    }

    @Test
    public void seventeenthStartInAMinuteIsBlockedUnlessClearTokenIsSet() {
        String app = "throttled";
        server.behave("mode=status&status=-10001", -1); // every call asks again
        for (int i = 0; i < 16; i++) {
            d.e19e709(handle, app, pairs());
        }
        assertEquals(16, server.count());
        assertEquals(0, RiskLog.count('W', "qpm(16)"));

        long started = System.nanoTime();
        String blocked = d.e19e709(handle, app, pairs());
        assertTrue("returned at once", TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - started) < 2000);
        assertEquals(16, server.count());
        assertTrue(blocked, blocked.endsWith("!!-1006"));
        assertEquals(1, RiskLog.count('W', "qpm(16) > 15, blocking"));
        assertEquals(1, RiskLog.count('W', "fail to create network thread, notify other waiting threads"));

        server.behave("mode=ok", -1);
        String forced = d.e19e709(handle, app, pairs("PRIVATE_CLEAR_TOKEN", "true"));
        assertEquals(1, RiskLog.count('W', "qpm(16) > 15 with PRIVATE_CLEAR_TOKEN, allow refresh token from server"));
        assertEquals(17, server.count());
        assertEquals(TokenServer.field(server.last(), "token"), forced);
    }

    @Test
    public void appsAreLimitedSeparately() {
        int limited = RiskLog.count('W', "qpm(");
        server.behave("mode=status&status=-10001", -1);
        for (int i = 0; i < 15; i++) {
            d.e19e709(handle, "separate-a", pairs());
            d.e19e709(handle, "separate-b", pairs());
        }
        server.behave("mode=ok", -1);
        assertFalse(d.e19e709(handle, "separate-a", pairs()).contains("!"));
        assertFalse(d.e19e709(handle, "separate-b", pairs()).contains("!"));
        assertEquals(32, server.count());
        assertEquals(limited, RiskLog.count('W', "qpm("));
    }

    @Test
    public void concurrentCallersShareOneRequest() throws Exception {
        server.behave("mode=delay&ms=700", 1);
        ExecutorService callers = Executors.newFixedThreadPool(3);
        try {
            List<Future<String>> tokens = new ArrayList<>();
            for (int i = 0; i < 3; i++) {
                tokens.add(callers.submit(() -> d.e19e709(handle, "together", pairs())));
            }
            String issued = null;
            for (Future<String> token : tokens) {
                String value = token.get(20, TimeUnit.SECONDS);
                if (issued == null) {
                    issued = value;
                }
                assertEquals(issued, value);
            }
            assertEquals(TokenServer.field(server.last(), "token"), issued);
            assertEquals(1, server.count());
        } finally {
            callers.shutdownNow();
        }
    }
}
