package risk.jvm.reliability;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.concurrent.TimeUnit;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.RiskLog;

/**
 * A flood of host events from many threads: the native queue stays bounded (resident memory
 * barely grows), its drops are logged at most once a second, and delivery goes on afterwards.
 * The flood runs in a process whose Java heap is fixed and touched from the start, so that
 * what grows is the library's memory.
 */
public class EventFloodTest {
    private static final long FLOOD_MS = 4000;
    /** Thread stacks and allocator arenas of the flooding threads, with room to spare. */
    private static final long MAX_GROWTH_KB = 48 * 1024;

    /** The sanitizers' runtimes, preloaded into the JVM, keep memory of their own. */
    private static boolean sanitized() {
        String preload = System.getenv("LD_PRELOAD");
        return preload != null && !preload.isEmpty();
    }

    private static long figure(String output, String name) {
        return Long.parseLong(output.replaceAll("(?s).*" + name + "=(\\d+).*", "$1"));
    }

    @Test
    public void floodStaysBoundedAndDeliveryGoesOn() throws Exception {
        Path outputFile = Files.createTempFile(Paths.get(System.getProperty("risk.work.dir")), "flood", ".txt");
        Process child = ChildJvm.start(new ChildJvm.Launch().jvmOptions("-Xms96m", "-Xmx96m", "-XX:+AlwaysPreTouch"),
                outputFile, EventFloodChild.class, String.valueOf(FLOOD_MS));
        if (!child.waitFor(ChildJvm.TIMEOUT_SECONDS, TimeUnit.SECONDS)) {
            child.destroyForcibly().waitFor();
        }
        String output = new String(Files.readAllBytes(outputFile), StandardCharsets.UTF_8);
        System.out.println(output);
        assertEquals(output, 0, child.exitValue());
        assertFalse(output, ChildJvm.JNI_WARNING.matcher(output).find());
        assertTrue(output, output.contains("DELIVERED_AFTER=true"));

        int dropLines = RiskLog.count('W', "report queue full");
        assertTrue("drops logged", dropLines >= 1);
        assertTrue(dropLines + " drop lines in " + FLOOD_MS + " ms", dropLines <= FLOOD_MS / 1000 + 1);
        if (!sanitized()) {
            long growthKb = figure(output, "RSS_GROWTH_KB");
            assertTrue("RSS grew by " + growthKb + " kB", growthKb < MAX_GROWTH_KB);
        }
    }
}
