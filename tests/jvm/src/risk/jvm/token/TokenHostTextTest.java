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
 * A host text merged into the host event already held changes the event state without adding an
 * event: the next token call asks the server. The same text again does not, nor does a text
 * changed and changed back between two calls.
 */
public class TokenHostTextTest {
    private static final String APP = "host-text";
    private static final int EVENT_HOST = 1000;
    private static final int TEXT_CODE = 3;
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

    private static int hostTextDeliveries() {
        int found = 0;
        for (Host.Call call : Host.calls("f4887c4")) {
            if ((Integer) call.arg(1) == EVENT_HOST && (Integer) call.arg(2) == TEXT_CODE) {
                found++;
            }
        }
        return found;
    }

    /** Reports the host text and waits until the list has taken it (its delivery follows that). */
    private static void reportHostText(String text) throws InterruptedException {
        int before = hostTextDeliveries();
        d.e513ceb(EVENT_HOST, TEXT_CODE, text);
        long deadline = System.currentTimeMillis() + BOUND_MS;
        while (hostTextDeliveries() == before) {
            assertTrue("host text " + text + " delivered", System.currentTimeMillis() < deadline);
            Thread.sleep(1);
        }
    }

    private static String token() {
        return d.e19e709(handle, APP, new String[0]);
    }

    @Test
    public void aMergedHostTextAsksTheServerAndTheSameTextDoesNot() throws Exception {
        reportHostText("first");
        String first = token();
        assertEquals(1, server.count());
        assertEquals("nothing changed: the cached token", first, token());
        assertEquals(1, server.count());

        reportHostText("second");
        String second = token();
        assertEquals("a merged host text asks the server", 2, server.count());
        assertNotEquals(first, second);

        reportHostText("second");
        assertEquals("the same host text: the cached token", second, token());
        reportHostText("passing");
        reportHostText("second");
        assertEquals("a text changed and changed back: the cached token", second, token());
        assertEquals(2, server.count());
    }
}
