package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import android.content.Context;
import java.util.concurrent.CountDownLatch;
import org.junit.Test;
import risk.jvm.token.TokenServer;

/**
 * The memory watch's second thread keeps the watch on threads started after it: another process
 * reading such a thread's /proc/PID/task/TID/mem gives (6, 1) naming that file.
 */
public class MemoryNewThreadTest {
    @Test
    public void aThreadStartedLaterIsWatchedToo() throws Exception {
        Skip.unless(OtherProcess.runsAsRoot(), "needs root: another process reads this JVM's memory");
        long handle = CheckEvents.start(new Context());
        assertTrue(Waiting.until(MemoryFiles::watchingMemory));
        CountDownLatch release = new CountDownLatch(1);
        Thread late = new Thread(() -> {
            try {
                release.await();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }, "late-thread");
        late.start();
        try {
            assertTrue(Waiting.until(() -> MemoryFiles.threadNamed("late-thread") > 0));
            long tid = MemoryFiles.threadNamed("late-thread");
            Thread.sleep(2500);  // the second thread brings the watch up to date every second
            assertEquals(0, CheckEvents.count(6, 1));

            long pid = ProcessHandle.current().pid();
            assertEquals("read 8", OtherProcess.run(OtherProcess.MEMORY_READER, pid, "task/" + tid + "/mem"));
            assertTrue(CheckEvents.await(6, 1, 1, CheckEvents.WAIT_MS));
            try (TokenServer server = TokenServer.start()) {
                String history = CheckEvents.history(server, handle);
                assertTrue(history, history.contains("/proc/" + pid + "/task/" + tid + "/mem opened by another process"));
            }
        } finally {
            release.countDown();
            late.join();
        }
    }
}
