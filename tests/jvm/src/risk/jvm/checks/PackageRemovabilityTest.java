package risk.jvm.checks;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.token.TokenServer;

/**
 * The package-removability check at the SDK's creation. As root the package file could be
 * deleted: reported as (9, 9) with a text of its own (the readable parent of the data directory
 * is (9, 9) too), and the file and its directory are left as they were. As a user who cannot
 * delete it (setpriv), nothing is reported.
 */
public class PackageRemovabilityTest {
    private static final Path WORK = Paths.get(System.getProperty("risk.work.dir"));
    private static final int NOBODY = 65534;
    private static TokenServer server;

    @BeforeClass
    public static void startServer() throws Exception {
        assumeTrue("needs root", "root".equals(System.getProperty("user.name")));
        server = TokenServer.start();
    }

    @AfterClass
    public static void stopServer() {
        if (server != null) server.close();
    }

    private static List<String> entries(Path directory) throws Exception {
        try (Stream<Path> files = Files.list(directory)) {
            return files.map(Path::toString).sorted().collect(Collectors.toList());
        }
    }

    @Test
    public void asRootTheFileCouldBeDeletedAndIsLeftAsItWas() throws Exception {
        Path app = Files.createDirectories(WORK.resolve("root/app"));
        Path data = Files.createDirectories(WORK.resolve("root/data"));
        Path apk = app.resolve("base.apk");
        byte[] content = PackageHeaderTest.zip();
        Files.write(apk, content);
        List<String> before = entries(app);

        CheckChildJvm.Result result = new CheckChildJvm(server).run(apk.toString(), data.toString());
        assertEquals(result.toString(), 0, result.exitCode);
        assertTrue(result.toString(), result.hasText(9, 9, "package file " + apk + " can be deleted by this process"));
        assertTrue(result.toString(), result.hasText(9, 9, "parent directory " + WORK.resolve("root")
                + " of the data directory can be listed"));
        assertEquals(result.toString(), 2, result.events(9, 9).size());
        assertTrue(result.toString(), result.delivered.contains("9/9"));
        assertFalse(result.toString(), result.deliveredBeforeSwitch());

        assertArrayEquals("the package file byte for byte", content, Files.readAllBytes(apk));
        assertEquals("nothing made or renamed beside it", before, entries(app));
    }

    @Test
    public void aUserWhoCannotDeleteItGetsNoFinding() throws Exception {
        // The package in a directory only root may change; the child's own files where it may write.
        Path app = Files.createDirectories(WORK.resolve("user/app"));
        Path apk = app.resolve("base.apk");
        byte[] content = PackageHeaderTest.zip();
        Files.write(apk, content);
        Path own = Files.createDirectories(WORK.resolve("user/own"));
        Path data = Files.createDirectories(own.resolve("data"));
        for (Path directory : new Path[] {WORK, WORK.resolve("user"), app}) {
            Files.setPosixFilePermissions(directory, PosixFilePermissions.fromString("rwxr-xr-x"));
        }
        for (Path directory : new Path[] {own, data}) {
            Files.setPosixFilePermissions(directory, PosixFilePermissions.fromString("rwxrwxrwx"));
        }

        CheckChildJvm.Result result = new CheckChildJvm(server).asUser(NOBODY, own).run(apk.toString(), data.toString());
        assertEquals(result.toString(), 0, result.exitCode);
        List<String> removability = new ArrayList<>();
        for (CheckChildJvm.HistoryEvent event : result.events(9, 9)) {
            if (event.text.contains("can be deleted")) removability.add(event.text);
        }
        assertTrue(result.toString(), removability.isEmpty());
        // The same history shows the child's other finding, so the check had its chance.
        assertTrue(result.toString(), result.hasText(9, 9, "parent directory " + own + " of the data directory"));
        assertArrayEquals(content, Files.readAllBytes(apk));
    }
}
