package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import android.content.Context;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.RiskLog;
import risk.jvm.token.TokenServer;

/**
 * Two instances of the application meet on its private local socket: this JVM listens, later
 * JVMs of the same package connect. Peers that send junk, nothing or a flood leave the listener
 * working; a process of another app id is closed unanswered, even with the instances' greeting,
 * and gives nothing; an instance of the same uid gives nothing; one of this JVM's app id under
 * another user gives (7, 2) in both. The package is this test's own, so no other test JVM meets
 * these on the socket.
 */
public class IdentityPeerTest {
    private static final String PACKAGE = "com.qv.risk.checks.identity.peer";
    private static final String SOCKET = PACKAGE + ".instance";
    /** This JVM's app id (0: the test runs as root) under user 10: another instance of the application. */
    private static final int OTHER_USER_UID = 10 * 100000;
    /** Another app id: a stranger. */
    private static final int STRANGER_UID = 23456;

    @Test
    public void anInstanceUnderAnotherUserIsReportedOnBothSidesAndStrangersGetNothing() throws Exception {
        Skip.unless(OtherProcess.runsAsRoot(), "needs root: a later instance runs under another uid (setpriv)");
        Context context = new Context();
        context.packageName = PACKAGE;
        long handle = CheckEvents.start(context);

        for (String peer : new String[] {"junk", "silent", "flood"}) {
            assertEquals(peer, "closed", OtherProcess.run(OtherProcess.SOCKET_PEER, SOCKET, peer));
        }
        assertEquals("closed", OtherProcess.runAs(STRANGER_UID, OtherProcess.SOCKET_PEER, SOCKET, "greet"));

        ChildJvm.Result sameUid = ChildJvm.run(IdentityChild.class, PACKAGE, "-", "1000");
        assertEquals(sameUid.output, 0, sameUid.exitCode);
        assertFalse(sameUid.output, sameUid.hasJniWarning() || sameUid.hasSanitizerReport());
        assertFalse(sameUid.output, sameUid.output.contains("delivered 7/"));

        ChildJvm.Result otherUid = ChildJvm.run(IdentityChild.runningAs(OTHER_USER_UID), IdentityChild.class, PACKAGE, "7/2",
                Long.toString(CheckEvents.WAIT_MS), "history");
        assertEquals(otherUid.output, 0, otherUid.exitCode);
        assertFalse(otherUid.output, otherUid.hasJniWarning());
        assertFalse(otherUid.output, otherUid.hasSanitizerReport());
        assertTrue(otherUid.output, otherUid.output.contains("delivered 7/2"));
        assertFalse("user 10 is no dual-app user", otherUid.output.contains("delivered 7/3"));
        assertTrue(otherUid.output, otherUid.output.matches("(?s).*history .*@" + SOCKET.replace(".", "\\.")
                + " is held by uid 0 \\(pid " + ProcessHandle.current().pid() + "\\), an instance of the application.*"));

        assertTrue(CheckEvents.await(7, 2, 1, CheckEvents.WAIT_MS));
        try (TokenServer server = TokenServer.start()) {
            String history = CheckEvents.history(server, handle);
            assertTrue(history, history.matches("(?s).*uid " + OTHER_USER_UID + " \\(pid \\d+\\) connected to @"
                    + SOCKET.replace(".", "\\.") + ", an instance of the application.*"));
        }
        assertEquals("reported once", 1, CheckEvents.count(7, 2));
        String after = history(handle);
        assertFalse(after, after.contains("uid " + STRANGER_UID));
        assertEquals("this JVM runs as user 0", 0, CheckEvents.count(7, 3));
    }

    /**
     * A process of another app id binds the socket's name first, without listening: a later
     * instance logs once that the instances cannot meet, and lists the check as blinded after its
     * first pass.
     */
    @Test
    public void aSquatterOnTheNameIsLoggedAndBlindsTheCheck() throws Exception {
        Skip.unless(OtherProcess.runsAsRoot(), "needs root: the squatter runs under another uid (setpriv)");
        String squatted = "com.qv.risk.checks.identity.squatted";
        try (OtherProcess squatter = OtherProcess.startAs(STRANGER_UID, OtherProcess.SOCKET_SQUATTER,
                squatted + ".instance")) {
            assertEquals("bound", squatter.line());
            int before = RiskLog.count('W', "@" + squatted + ".instance is bound by a process that does not accept");
            int blindedBefore = blindedLines();
            ChildJvm.Result child = ChildJvm.run(IdentityChild.class, squatted, "-", "500");
            assertEquals(child.output, 0, child.exitCode);
            assertFalse(child.output, child.output.contains("delivered 7/"));
            assertEquals(child.output, before + 1,
                    RiskLog.count('W', "@" + squatted + ".instance is bound by a process that does not accept"));
            assertEquals(child.output, blindedBefore + 1, blindedLines());
        }
    }

    /** The coverage lines that list the instance socket as blinded. */
    private static int blindedLines() {
        return (int) RiskLog.find('D', "environment checks: not run:").stream()
                .filter(line -> line.contains("identity.instance_socket blinded")).count();
    }

    private static String history(long handle) {
        try (TokenServer server = TokenServer.start()) {
            return CheckEvents.history(server, handle);
        } catch (Exception e) {
            throw new IllegalStateException(e);
        }
    }
}
