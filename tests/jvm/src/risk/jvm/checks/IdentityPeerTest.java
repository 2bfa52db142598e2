package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import android.content.Context;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.token.TokenServer;

/**
 * Two instances of the application meet on its private local socket: this JVM listens, later
 * JVMs of the same package connect. Peers that send junk, nothing or a flood leave the listener
 * working; an instance of the same uid gives nothing, one of another uid gives (7, 2) in both.
 * The package is this test's own and this run's (an abstract socket's name is seen machine-wide,
 * by another tree's run of this test too), so no other test JVM meets these on the socket.
 */
public class IdentityPeerTest {
    private static final String PACKAGE = "com.qv.risk.checks.identity.peer.p" + ProcessHandle.current().pid();
    private static final String SOCKET = PACKAGE + ".instance";
    private static final int OTHER_UID = 23456;

    @Test
    public void aPeerOfAnotherUidIsReportedOnBothSidesAndBadPeersLeaveTheListener() throws Exception {
        Skip.unless(OtherProcess.runsAsRoot(), "needs root: a later instance runs under another uid (setpriv)");
        Context context = new Context();
        context.packageName = PACKAGE;
        long handle = CheckEvents.start(context);

        for (String peer : new String[] {"junk", "silent", "flood"}) {
            assertEquals(peer, "closed", OtherProcess.run(OtherProcess.SOCKET_PEER, SOCKET, peer));
        }

        ChildJvm.Result sameUid = ChildJvm.run(IdentityChild.class, PACKAGE, "-", "1000");
        assertEquals(sameUid.output, 0, sameUid.exitCode);
        assertFalse(sameUid.output, sameUid.hasJniWarning() || sameUid.hasSanitizerReport());
        assertFalse(sameUid.output, sameUid.output.contains("delivered 7/"));

        ChildJvm.Result otherUid = ChildJvm.run(IdentityChild.runningAs(OTHER_UID), IdentityChild.class, PACKAGE, "7/2",
                Long.toString(CheckEvents.WAIT_MS), "history");
        assertEquals(otherUid.output, 0, otherUid.exitCode);
        assertFalse(otherUid.output, otherUid.hasJniWarning());
        assertFalse(otherUid.output, otherUid.hasSanitizerReport());
        assertTrue(otherUid.output, otherUid.output.contains("delivered 7/2"));
        assertTrue(otherUid.output, otherUid.output.matches("(?s).*history .*@" + SOCKET.replace(".", "\\.")
                + " is held by uid 0 \\(pid " + ProcessHandle.current().pid() + "\\), an instance of the application.*"));

        assertTrue(CheckEvents.await(7, 2, 1, CheckEvents.WAIT_MS));
        try (TokenServer server = TokenServer.start()) {
            String history = CheckEvents.history(server, handle);
            assertTrue(history, history.matches("(?s).*uid " + OTHER_UID + " \\(pid \\d+\\) connected to @"
                    + SOCKET.replace(".", "\\.") + ", an instance of the application.*"));
        }
        assertEquals("reported once", 1, CheckEvents.count(7, 2));
        assertEquals("this JVM runs as user 0", 0, CheckEvents.count(7, 3));
    }
}
