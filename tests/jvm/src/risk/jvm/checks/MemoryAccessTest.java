package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import android.content.Context;
import java.io.File;
import java.io.RandomAccessFile;
import org.junit.Test;
import risk.jvm.token.TokenServer;

/**
 * The memory watch: an unpacking tool's directory in the data directory gives (6, 2); then this
 * JVM's own reads of its memory files pass, however short, and another process that opens and reads
 * /proc/PID/mem gives (6, 1) naming that file, after which the watch ends.
 */
public class MemoryAccessTest {
    @Test
    public void anUnpackerAndAnotherProcessReadingMemoryAreReported() throws Exception {
        File unpacker = new File(System.getProperty("risk.data.dir"), "unpacker");
        assertTrue(unpacker.mkdirs());
        long handle = CheckEvents.start(new Context());
        assertTrue(CheckEvents.await(6, 2, 1, CheckEvents.WAIT_MS));
        assertTrue(Waiting.until(MemoryFiles::watchingMemory));

        byte[] word = new byte[8];
        // Opened, read and closed at once: the watch learns of this JVM's opens from the open calls.
        for (String own : new String[] {"/proc/self/mem", "/proc/self/pagemap", "/proc/thread-self/pagemap"}) {
            try (RandomAccessFile file = new RandomAccessFile(own, "r")) {
                file.seek(own.endsWith("mem") ? MemoryFiles.readableAddress() : 0);
                file.readFully(word);
            }
        }
        Thread.sleep(1500);
        assertEquals("nothing before another process reads", 0, CheckEvents.count(6, 1));

        Skip.unless(OtherProcess.runsAsRoot(), "needs root: another process reads this JVM's memory");
        long pid = ProcessHandle.current().pid();
        assertEquals("read 8", OtherProcess.run(OtherProcess.MEMORY_READER, pid, "mem"));
        assertTrue(CheckEvents.await(6, 1, 1, CheckEvents.WAIT_MS));
        assertTrue("the watch ends", Waiting.until(() -> !MemoryFiles.watchingMemory()));
        assertEquals(1, CheckEvents.count(6, 1));
        try (TokenServer server = TokenServer.start()) {
            String history = CheckEvents.history(server, handle);
            assertTrue(history, history.contains("/proc/" + pid + "/mem opened by another process"));
            assertTrue(history, history.contains("youpk: " + unpacker.getPath()));
        }
    }
}
