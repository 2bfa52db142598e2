package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import android.content.Context;
import android.os.Debug;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import org.junit.Test;
import risk.jvm.ChildJvm;

/**
 * Every watch together (debugger, identity socket, memory and its second thread) holds a bounded
 * number of descriptors and threads: as many after a minute of watching as after the creation.
 * The library's threads carry the name of the thread that created the SDK ("java"); the JVM
 * names its own. And a JVM whose watches run leaves promptly at the end of its main method.
 */
public class MemoryWatchesBoundsTest {
    private static final String PACKAGE = "com.qv.risk.checks.bounds";
    private static final long EXIT_LIMIT_MS = 10000;

    /** The library's threads and the descriptors of the kinds the watches hold. */
    private static final class Holdings {
        final long threads;
        final List<String> descriptors;

        Holdings() throws Exception {
            threads = MemoryFiles.threads().stream().filter(thread -> thread[1].equals("java")).count();
            descriptors = MemoryFiles.descriptorTargets().stream()
                    .map(target -> target.startsWith("socket:") ? "socket" : target)
                    .filter(target -> target.equals("socket") || target.startsWith("anon_inode:") || target.startsWith("/proc/"))
                    .sorted().collect(Collectors.toList());
        }

        @Override
        public String toString() {
            return "threads " + threads + ", descriptors " + descriptors;
        }
    }

    @Test
    public void everyWatchHoldsAsMuchAfterAMinuteAsAtTheStart() throws Exception {
        Context context = new Context();
        context.packageName = PACKAGE;
        CheckEvents.start(context);
        assertTrue(Waiting.until(() -> MemoryFiles.watchingMemory() && Debug.queries.get() > 0
                && WatchesExitChild.socketListed(PACKAGE)));
        Thread.sleep(1000);
        Holdings atStart = new Holdings();
        int rounds = Debug.queries.get();
        Thread.sleep(60000);
        assertTrue("the debugger watch went on", Debug.queries.get() >= rounds + 15);
        Holdings afterAMinute = new Holdings();
        String measured = "at the start: " + atStart + "; after a minute: " + afterAMinute;
        System.out.println(measured);
        // Other checks' threads may have ended meanwhile; none may have been added.
        assertTrue(measured, afterAMinute.threads <= atStart.threads);
        assertTrue(measured, atStart.descriptors.containsAll(afterAMinute.descriptors));
        assertTrue(measured, afterAMinute.descriptors.size() <= atStart.descriptors.size());
        assertTrue(MemoryFiles.watchingMemory());
    }

    @Test
    public void aJvmWithEveryWatchRunningLeavesPromptly() throws Exception {
        ChildJvm.Result child = ChildJvm.run(WatchesExitChild.class, "com.qv.risk.checks.exit");
        long ended = System.currentTimeMillis();
        assertEquals(child.output, 0, child.exitCode);
        assertFalse(child.output, child.hasJniWarning() || child.hasSanitizerReport());
        Matcher leaving = Pattern.compile("leaving (\\d+)").matcher(child.output);
        assertTrue(child.output, leaving.find());
        long lingered = ended - Long.parseLong(leaving.group(1));
        System.out.println("the child ended " + lingered + " ms after its main method");
        assertTrue("ended " + lingered + " ms after its main method", lingered < EXIT_LIMIT_MS);
    }
}
