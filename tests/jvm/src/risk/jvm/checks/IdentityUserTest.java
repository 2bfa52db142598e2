package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import android.content.Context;
import org.junit.Test;
import risk.jvm.ChildJvm;

/**
 * Only the users of vendors' dual-app features give (7, 3): a JVM under user 999 (uid 99910123,
 * the clones' user of Xiaomi's and OnePlus's dual apps) reports it; one under user 10 (uid
 * 1010123: a secondary user, a work profile) does not, nor does this JVM, running as uid 0.
 * Each child uses a package of its own, alone on its socket.
 */
public class IdentityUserTest {
    @Test
    public void onlyADualAppUserIsReported() throws Exception {
        Skip.unless(OtherProcess.runsAsRoot(), "needs root: the child runs under another uid (setpriv)");
        Context context = new Context();
        context.packageName = "com.qv.risk.checks.identity.owner";
        CheckEvents.start(context);

        ChildJvm.Result dualApp = ChildJvm.run(IdentityChild.runningAs(99910123), IdentityChild.class,
                "com.qv.risk.checks.identity.dual", "7/3", Long.toString(CheckEvents.WAIT_MS), "history");
        assertEquals(dualApp.output, 0, dualApp.exitCode);
        assertFalse(dualApp.output, dualApp.hasJniWarning());
        assertFalse(dualApp.output, dualApp.hasSanitizerReport());
        assertTrue(dualApp.output, dualApp.output.contains("delivered 7/3"));
        assertFalse(dualApp.output, dualApp.output.contains("delivered 7/2"));
        assertTrue(dualApp.output, dualApp.output.matches("(?s).*history .*runs as uid 99910123 of user 999, the user of "
                + "dual apps \\(Xiaomi XSpace, OnePlus parallel apps\\).*"));

        ChildJvm.Result secondary = ChildJvm.run(IdentityChild.runningAs(1010123), IdentityChild.class,
                "com.qv.risk.checks.identity.user", "-", "1000", "history");
        assertEquals(secondary.output, 0, secondary.exitCode);
        assertFalse(secondary.output, secondary.hasJniWarning() || secondary.hasSanitizerReport());
        assertFalse(secondary.output, secondary.output.contains("delivered 7/"));
        assertFalse(secondary.output, secondary.output.contains("runs as uid"));
        assertEquals(0, CheckEvents.count(7, 3));
    }
}
