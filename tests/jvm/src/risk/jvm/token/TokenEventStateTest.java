package risk.jvm.token;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.Host;
import risk.jvm.Sdk;

/**
 * A new risk event makes the next token call ask the server again, also once the event list
 * holds its 100 events and their count no longer changes; a repeat of a held event does not.
 * Type 2 is used by no environment check, so only this test's events have it.
 */
public class TokenEventStateTest {
    private static final String APP = "event-state";
    private static final long BOUND_MS = 30000;
    private static TokenServer server;
    private static long handle;

    @BeforeClass
    public static void startServer() throws Exception {
        server = TokenServer.start();
        handle = Sdk.handle();
        assertNotEquals(0, handle);
        d.e14f7fc(handle, APP, Sdk.pairs("KEY_URL", server.baseUrl()));
        d.e9cb1c6(handle);
    }

    @AfterClass
    public static void stopServer() throws Exception {
        server.close();
    }

    /** Reports the event and waits until it has been added to the list (its delivery follows that). */
    private static void report(int code, String text) throws InterruptedException {
        d.e513ceb(2, code, text);
        long deadline = System.currentTimeMillis() + BOUND_MS;
        while (!delivered(code)) {
            assertTrue("event 2/" + code + " delivered", System.currentTimeMillis() < deadline);
            Thread.sleep(1);
        }
    }

    private static boolean delivered(int code) {
        for (Host.Call call : Host.calls("f4887c4")) {
            if ((Integer) call.arg(1) == 2 && (Integer) call.arg(2) == code) {
                return true;
            }
        }
        return false;
    }

    private static String token() {
        return d.e19e709(handle, APP, new String[0]);
    }

    @Test
    public void theHundredAndFirstDistinctEventStillAsksTheServer() throws Exception {
        for (int i = 0; i < 100; i++) {
            report(100 + i, "filling the ring " + i);
        }
        String first = token();
        assertEquals(1, server.count());
        assertEquals("no new event: the cached token", first, token());
        assertEquals(1, server.count());

        report(250, "the 101st distinct event");
        String second = token();
        assertEquals("a new event past a full ring asks the server", 2, server.count());
        assertNotEquals(first, second);

        d.e513ceb(2, 250, "the 101st distinct event");  // a repeat: merged, nothing added
        Thread.sleep(200);
        assertEquals(second, token());
        assertEquals(2, server.count());
    }
}
