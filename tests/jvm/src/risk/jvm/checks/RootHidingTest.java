package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.concurrent.TimeUnit;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.token.TokenServer;

/**
 * Root hidden from the application, each case a child JVM: a preloaded library hides a fixture
 * superuser binary from the C library's file calls (the kernel still shows it), and, in a mount
 * namespace of the child's own whose data directory is a file system of its own, a data file is
 * mounted over a system file that the child maps. Without the hiding library the same fixture
 * gives the binary alone.
 */
public class RootHidingTest {
    private static final Path WORK = Paths.get(System.getProperty("risk.work.dir"));
    private static final String SU = "/system/xbin/su";
    private static final String SYSTEM_FILE = "/usr/lib/os-release";
    private static TokenServer server;

    @BeforeClass
    public static void start() throws Exception {
        server = TokenServer.start();
    }

    @AfterClass
    public static void stop() {
        server.close();
    }

    private static Path fixtureWithSu(String name) throws Exception {
        Path root = WORK.resolve(name).resolve("root");
        Files.createDirectories(root.resolve(SU.substring(1)).getParent());
        Files.write(root.resolve(SU.substring(1)), new byte[0]);
        return root;
    }

    @Test
    public void aPathTheCLibraryHidesWhileTheKernelShowsIt() throws Exception {
        Path root = fixtureWithSu("hidden");
        String preload = System.getenv("LD_PRELOAD");
        String shim = System.getenv("RISK_HIDING_SHIM");
        CheckChildJvm.Result hidden = new CheckChildJvm(server).environment("RISK_FS_ROOT", root.toString())
                .environment("RISK_HIDE_PATH", root + SU)
                .environment("LD_PRELOAD", preload == null || preload.isEmpty() ? shim : preload + ":" + shim)
                .run(null, null);
        assertEquals(hidden.toString(), 0, hidden.exitCode);
        assertTrue(hidden.toString(), hidden.delivered.contains("8/9"));
        assertEquals(hidden.toString(), 1, hidden.events(8, 9).size());
        assertEquals(SU + " hidden from the C library", hidden.events(8, 9).get(0).text);
        assertTrue(hidden.toString(), hidden.hasText(8, 3, SU));

        CheckChildJvm.Result plain = new CheckChildJvm(server).environment("RISK_FS_ROOT", root.toString()).run(null, null);
        assertTrue(plain.toString(), plain.hasText(8, 3, SU));
        assertEquals(plain.toString(), 0, plain.events(8, 9).size());
    }

    /** The child's start: a mount namespace, a file system of its own on the data directory. */
    private static String[] namespaceWithData(Path data, boolean overlay) {
        String script = "mount -t tmpfs risk-data '" + data + "' && printf overlay > '" + data + "/overlay'"
                + (overlay ? " && mount --bind '" + data + "/overlay' " + SYSTEM_FILE : "") + " && exec \"$@\"";
        return new String[] {"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"};
    }

    private static boolean mountNamespacesWork(Path data) throws Exception {
        if (!Files.exists(Paths.get(SYSTEM_FILE))) return false;
        String[] command = namespaceWithData(data, true);
        String[] probe = java.util.Arrays.copyOf(command, command.length + 1);
        probe[command.length] = "true";
        Process process = new ProcessBuilder(probe).redirectErrorStream(true).start();
        return process.waitFor(30, TimeUnit.SECONDS) && process.exitValue() == 0;
    }

    @Test
    public void aDataPartitionFileMountedOverASystemFile() throws Exception {
        Path data = Files.createDirectories(WORK.resolve("overlay-data"));
        Skip.unless(mountNamespacesWork(data), "needs a mount namespace (unshare, as root), tmpfs and " + SYSTEM_FILE);
        CheckChildJvm.Result overlaid = new CheckChildJvm(server).under(namespaceWithData(data, true))
                .run(null, data.toString(), SYSTEM_FILE);
        assertEquals(overlaid.toString(), 0, overlaid.exitCode);
        assertTrue(overlaid.toString(), overlaid.delivered.contains("8/6"));
        assertTrue(overlaid.toString(), overlaid.hasText(8, 6, "mapping " + SYSTEM_FILE + " from the data partition"));

        // The same namespace and mapping without the mount: the system file is the system's.
        CheckChildJvm.Result plain = new CheckChildJvm(server).under(namespaceWithData(data, false))
                .run(null, data.toString(), SYSTEM_FILE);
        assertEquals(plain.toString(), 0, plain.exitCode);
        assertFalse(plain.toString(), plain.delivered.contains("8/6"));
    }
}
