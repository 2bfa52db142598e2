package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import android.content.Context;
import org.junit.Test;
import risk.jvm.ChildJvm;

/**
 * A JVM under a uid of a secondary user's range (user 10: 1010123) reports (7, 3); this JVM,
 * running as uid 0, does not. The child uses a package of its own, alone on its socket.
 */
public class IdentityUserTest {
    @Test
    public void aProcessOfASecondaryUserIsReported() throws Exception {
        Skip.unless(OtherProcess.runsAsRoot(), "needs root: the child runs under another uid (setpriv)");
        Context context = new Context();
        context.packageName = "com.qv.risk.checks.identity.owner";
        CheckEvents.start(context);

        ChildJvm.Result child = ChildJvm.run(IdentityChild.runningAs(1010123), IdentityChild.class,
                "com.qv.risk.checks.identity.user", "7/3", Long.toString(CheckEvents.WAIT_MS), "history");
        assertEquals(child.output, 0, child.exitCode);
        assertFalse(child.output, child.hasJniWarning());
        assertFalse(child.output, child.hasSanitizerReport());
        assertTrue(child.output, child.output.contains("delivered 7/3"));
        assertFalse(child.output, child.output.contains("delivered 7/2"));
        assertTrue(child.output, child.output.matches("(?s).*history .*runs as uid 1010123 of user 10.*"));
        assertEquals(0, CheckEvents.count(7, 3));
    }
}
