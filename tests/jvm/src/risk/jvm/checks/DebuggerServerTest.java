package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.concurrent.TimeUnit;
import org.junit.Test;
import risk.jvm.ChildJvm;

/**
 * A process named like an instrumentation server runs and its usual port listens on 127.0.0.1:
 * the debugger watch reports the server (1, 13) once, and the port (1, 12) once only when its
 * listener answers the D-Bus greeting as that server does; a plain listener there is any
 * program's and gives nothing. Both exist only
 * in namespaces of the test's own (process, mount and network), where the server's name is shown
 * by a file mounted over its /proc/PID/comm: other JVMs on this machine never see either.
 */
public class DebuggerServerTest {
    /** Runs the command after a stand-in server, named by the file $1, and with loopback up. */
    private static final String NAMESPACE_SETUP = "set -e; name=\"$1\"; shift; ip link set lo up; sleep 600 & "
            + "mount --bind \"$name\" \"/proc/$!/comm\"; exec \"$@\"";
    private static final String[] NAMESPACES = {"unshare", "--pid", "--fork", "--kill-child", "--mount", "--mount-proc",
        "--net"};

    /** Whether this machine lets the set-up run (before a command that does nothing). */
    private static boolean namespacesAvailable(Path name) throws InterruptedException {
        try {
            Process probe = new ProcessBuilder(concat(NAMESPACES, "sh", "-c", NAMESPACE_SETUP, "sh", name.toString(), "true"))
                    .redirectErrorStream(true).start();
            return probe.waitFor(30, TimeUnit.SECONDS) && probe.exitValue() == 0;
        } catch (java.io.IOException e) {
            return false;
        }
    }

    private static String[] concat(String[] first, String... rest) {
        String[] all = new String[first.length + rest.length];
        System.arraycopy(first, 0, all, 0, first.length);
        System.arraycopy(rest, 0, all, first.length, rest.length);
        return all;
    }

    @Test
    public void aServerProcessIsReportedAndItsPortOnlyWhenItAnswersAsTheServer() throws Exception {
        Skip.unless(OtherProcess.runsAsRoot(), "needs root: the server runs in namespaces of the test's own");
        Path name = Files.createTempFile(Paths.get(System.getProperty("risk.work.dir", "/tmp")), "server", ".comm");
        Files.writeString(name, "frida-server\n");
        Skip.unless(namespacesAvailable(name), "needs process, mount and network namespaces (unshare), mount and ip");
        ChildJvm.Launch inNamespaces = new ChildJvm.Launch()
                .under(concat(NAMESPACES, "sh", "-c", NAMESPACE_SETUP, "sh", name.toString()));

        ChildJvm.Result plain = ChildJvm.run(inNamespaces, DebuggerServerChild.class, "27042", "-", "1/13");
        assertEquals(plain.output, 0, plain.exitCode);
        assertFalse(plain.output, plain.hasJniWarning() || plain.hasSanitizerReport());
        assertEquals(plain.output, 1, count(plain.output, "delivered 1/13"));
        assertEquals("a plain listener is no sign: " + plain.output, 0, count(plain.output, "delivered 1/12"));
        assertTrue(plain.output, plain.output.matches("(?s).*history .*frida: server process \\d+ named frida-server.*"));
        assertFalse(plain.output, plain.output.contains("port 27042"));

        ChildJvm.Result answering = ChildJvm.run(inNamespaces, DebuggerServerChild.class, "27042",
                "REJECTED EXTERNAL\\r\\n", "1/13", "1/12");
        assertEquals(answering.output, 0, answering.exitCode);
        assertFalse(answering.output, answering.hasJniWarning());
        assertFalse(answering.output, answering.hasSanitizerReport());
        assertEquals(answering.output, 1, count(answering.output, "delivered 1/13"));
        assertEquals(answering.output, 1, count(answering.output, "delivered 1/12"));
        assertTrue(answering.output, answering.output.matches(
                "(?s).*history .*frida: port 27042 listening, answers as the tool \\(D-Bus AUTH rejected\\).*"));
    }

    private static int count(String text, String line) {
        return (int) text.lines().filter(line::equals).count();
    }
}
