package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import android.content.Context;
import android.os.Debug;
import org.junit.Test;
import risk.jvm.token.TokenServer;

/**
 * Another process attaches to this JVM with ptrace after the SDK's creation: the debugger watch
 * reports (1, 1) once and ends, so it asks for a Java debugger no more. The watch asks once per
 * round, which tells the rounds apart.
 */
public class DebuggerTracerTest {
    private static final long ROUND_MS = 3000;

    private static void awaitRounds(int rounds) throws InterruptedException {
        int target = Debug.queries.get() + rounds;
        long deadline = System.currentTimeMillis() + rounds * ROUND_MS + CheckEvents.WAIT_MS;
        while (Debug.queries.get() < target && System.currentTimeMillis() < deadline) {
            Thread.sleep(20);
        }
        assertTrue("the watch's rounds go on", Debug.queries.get() >= target);
    }

    @Test
    public void aTracerIsReportedOnceAndEndsTheWatch() throws Exception {
        Skip.unless(OtherProcess.runsAsRoot(), "needs root: another process attaches to this JVM with ptrace");
        long handle = CheckEvents.start(new Context());
        awaitRounds(2);
        assertEquals("no tracer before", 0, CheckEvents.count(1, 1));
        assertEquals("this machine's process tracing is sound", 0, CheckEvents.count(1, 17));

        long thread = ProcessHandle.current().pid();
        try (OtherProcess tracer = OtherProcess.start(OtherProcess.TRACER, thread)) {
            assertEquals("attached", tracer.line());
            assertTrue(CheckEvents.await(1, 1, 1, ROUND_MS + CheckEvents.WAIT_MS));
            int queries = Debug.queries.get();
            Thread.sleep(3 * ROUND_MS);
            assertEquals("the watch has ended", queries, Debug.queries.get());
            assertEquals(1, CheckEvents.count(1, 1));
            try (TokenServer server = TokenServer.start()) {
                String history = CheckEvents.history(server, handle);
                assertTrue(history, history.contains("thread " + thread + " traced by process " + tracer.pid()));
            }
        }
    }
}
