package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import android.content.Context;
import android.content.pm.ApplicationInfo;
import android.os.Debug;
import org.junit.Test;
import risk.jvm.token.TokenServer;

/**
 * The debugger watch reads the application's debuggable flag once at its start and asks for a
 * Java debugger every round: each gives (1, 16) once, with a text of its own; once a debugger
 * was reported, it is not asked for again.
 */
public class DebuggerFlagTest {
    @Test
    public void aDebuggableApplicationAndALaterJavaDebuggerAreReportedOnceEach() throws Exception {
        Context context = new Context();
        context.applicationFlags = ApplicationInfo.FLAG_DEBUGGABLE;
        long handle = CheckEvents.start(context);
        assertTrue(CheckEvents.await(1, 16, 1, CheckEvents.WAIT_MS));
        int queries = Debug.queries.get();
        long deadline = System.currentTimeMillis() + CheckEvents.WAIT_MS;
        while (Debug.queries.get() < queries + 2 && System.currentTimeMillis() < deadline) {
            Thread.sleep(20);
        }
        assertEquals("no debugger yet", 1, CheckEvents.count(1, 16));

        Debug.connected = true;
        assertTrue(CheckEvents.await(1, 16, 2, CheckEvents.WAIT_MS));
        int asked = Debug.queries.get();
        Thread.sleep(7000);  // two rounds and more
        assertEquals("not asked again", asked, Debug.queries.get());
        assertEquals(2, CheckEvents.count(1, 16));
        try (TokenServer server = TokenServer.start()) {
            String history = CheckEvents.history(server, handle);
            assertTrue(history, history.contains("the application is debuggable (flags 0x2)"));
            assertTrue(history, history.contains("a Java debugger is connected"));
        }
    }
}
