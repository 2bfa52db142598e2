package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.util.Collections;
import java.util.List;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.RiskLog;
import risk.jvm.Sdk;

/**
 * The start sequence in a JVM of its own: it ends its first pass once and then lists the checks
 * that did not run, logs the inline-hook kit
 * as unavailable, leaves one check thread attached to the JVM, the debugger watch's, as a daemon
 * (it asks for a Java debugger every round), and the JVM ends promptly after its main returns
 * although watch threads still run.
 */
public class StartSequenceTest {
    @Test
    public void theChecksLeaveTheJvmFreeToEnd() throws Exception {
        ChildJvm.Result result = ChildJvm.run(Collections.emptyMap(), StartSequenceChild.class);
        long ended = System.currentTimeMillis();
        assertEquals(result.output, 0, result.exitCode);
        assertFalse(result.output, result.hasJniWarning());
        assertTrue(result.output, result.output.contains("created=true\n"));
        assertTrue("only the debugger watch stays attached, as a daemon: " + result.output,
                result.output.matches("(?s).*\nattached=[^,:\n]+:daemon\n.*"));
        long mainEnded = Long.parseLong(result.output.replaceAll("(?s).*mainEndsAt=(\\d+).*", "$1"));
        // A hang check, not a speed goal: a JVM that waited for a check thread would run into the
        // child's time limit instead.
        assertTrue("the JVM ended " + (ended - mainEnded) + " ms after main", ended - mainEnded < 20000);

        // The child shares this JVM's log; this JVM made no SDK.
        assertEquals(1, RiskLog.count('D', Sdk.FIRST_CHECKS_DONE));
        // Then the checks that did not run: here the root watcher, on a build that says no
        // "ro.debuggable" 1.
        List<String> lines = RiskLog.lines();
        int done = lines.indexOf("D/Risk: " + Sdk.FIRST_CHECKS_DONE);
        List<String> gaps = RiskLog.find('D', "environment checks: not run:");
        assertEquals(lines.toString(), 1, gaps.size());
        assertTrue(lines.toString(), lines.indexOf(gaps.get(0)) > done);
        assertTrue(gaps.get(0), gaps.get(0).contains("root.watcher unsupported (ro.debuggable is not 1"));
        assertEquals(1, RiskLog.count('E', "hook: no inline hook kit, the checks built on it stay off"));
    }
}
