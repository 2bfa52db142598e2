package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.List;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.token.TokenServer;

/**
 * Root traces on device fixtures, each in a process of its own whose device is the fixture:
 * properties, files in the Android places and superuser packages (asked only with the package
 * query bit). Each process also shows that its JVM ends promptly, the one on a debuggable build
 * while its root watcher still waits.
 */
public class RootFixtureTest {
    private static final Path WORK = Paths.get(System.getProperty("risk.work.dir"));
    private static final long PACKAGE_QUERY = 512;
    private static TokenServer server;

    @BeforeClass
    public static void startServer() throws Exception {
        server = TokenServer.start();
    }

    @AfterClass
    public static void stopServer() {
        server.close();
    }

    /** A fixture device with these files (empty) and properties (name=value lines). */
    private static Path fixture(String name, List<String> files, String properties) throws Exception {
        Path directory = Files.createDirectories(WORK.resolve("devices").resolve(name));
        Path root = Files.createDirectories(directory.resolve("root"));
        for (String file : files) {
            Path path = root.resolve(file.substring(1));
            Files.createDirectories(path.getParent());
            Files.write(path, new byte[0]);
        }
        Files.write(directory.resolve("system.properties"), properties.getBytes(StandardCharsets.UTF_8));
        return directory;
    }

    private static ChildJvm.Result run(String caseName, Path fixture, long mask, String packages) throws Exception {
        return RootEmulatorHistory.runChild(server, caseName,
                RootEmulatorHistory.device(fixture.resolve("root"), fixture.resolve("system.properties")), mask, packages);
    }

    private static List<String> rootEvents(String caseName) {
        return RootEmulatorHistory.eventsOfType(RootEmulatorHistory.recordOf(server, caseName), 8);
    }

    @Test
    public void testKeysAndASuperuserBinary() throws Exception {
        Path device = fixture("binaries", Arrays.asList("/system/xbin/su", "/bin/su"),
                "ro.build.tags=test-keys\nro.debuggable=1\nservice.adb.root=0\n");
        run("binaries", device, 0, "-");
        assertEquals(Arrays.asList("8/2/ro.build.tags=test-keys", "8/3//system/xbin/su"), rootEvents("binaries"));
        assertEquals("11", TokenServer.field(RootEmulatorHistory.recordOf(server, "binaries"), "K136"));
    }

    @Test
    public void rootManagersFilesSystemlessAndKernelBased() throws Exception {
        Path device = fixture("managers", Arrays.asList("/data/adb/magisk.db", "/data/adb/ksud"), "");
        run("managers", device, 0, "-");
        assertEquals(Arrays.asList("8/33//data/adb/ksud", "8/6//data/adb/magisk.db"), rootEvents("managers"));
    }

    @Test
    public void superuserPackagesOnlyWithThePackageQueryBit() throws Exception {
        Path device = fixture("packages", Arrays.asList(), "ro.build.tags=release-keys\n");
        ChildJvm.Result withheld = run("packages withheld", device, 0, "eu.chainfire.supersu");
        assertEquals("no package query at all", "0", RootEmulatorHistory.printed(withheld, "packageQueries"));
        assertEquals(Arrays.asList(), rootEvents("packages withheld"));

        ChildJvm.Result granted = run("packages granted", device, PACKAGE_QUERY, "eu.chainfire.supersu");
        assertTrue(granted.output, Integer.parseInt(RootEmulatorHistory.printed(granted, "packageQueries")) > 0);
        assertEquals(Arrays.asList("8/3/package eu.chainfire.supersu"), rootEvents("packages granted"));
    }
}
