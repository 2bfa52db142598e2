package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.token.TokenServer;

/**
 * The library-and-class scan through the natives, each case a process of its own: a hooking
 * framework's bridge class on the class path, an analysis tool's package (asked for only with
 * the package-query bit), a framework's marker file under the fixture root, and a JDK library
 * mapped writable and executable before the SDK's creation. The host sees each event after
 * "e9cb1c6"; the request carries the history, the risk code and the framework names; the C
 * library's strstr patched to jump into a library before the creation. A plain process of this
 * machine shows none of them.
 */
public class LibraryScanTest {
    private static final long PACKAGE_QUERY = 512;
    private static final String TOOL = "com.guoshi.httpcanary";
    private static TokenServer server;
    private static Path temporary;

    @BeforeClass
    public static void start() throws IOException {
        server = TokenServer.start();
        temporary = Files.createTempDirectory(Paths.get(System.getProperty("risk.work.dir")), "scan");
    }

    @AfterClass
    public static void stop() {
        server.close();
    }

    private static String record(String caseName) {
        return RootEmulatorHistory.recordOf(server, caseName);
    }

    private static List<String> hookEvents(String caseName) {
        return RootEmulatorHistory.eventsOfType(record(caseName), 5);
    }

    @Test
    public void aPlainProcessShowsNoHookingFramework() throws Exception {
        InjectionChild.Run run = InjectionChild.run(server, new InjectionChild.Run("plain"));
        assertEquals(run.toString(), Collections.emptyList(), hookEvents("plain"));
        assertNull(TokenServer.field(record("plain"), "K131"));
        assertNull(TokenServer.field(record("plain"), "K139"));
    }

    @Test
    public void aBridgeClassOnTheClassPath() throws Exception {
        InjectionChild.Run run = new InjectionChild.Run("bridge class");
        run.extraClassPath = InjectionChild.frameworkClasses();
        run.expected.add("5/32");
        InjectionChild.run(server, run);
        assertTrue(run.toString(), run.delivered().contains("5/32"));
        assertEquals(Arrays.asList("5/32/class de.robv.android.xposed.XposedBridge"), hookEvents("bridge class"));
        assertEquals("6", TokenServer.field(record("bridge class"), "K131"));
        assertEquals("xposed", TokenServer.field(record("bridge class"), "K139"));
    }

    @Test
    public void anAnalysisToolsPackageOnlyWithThePackageQueryBit() throws Exception {
        InjectionChild.Run withheld = new InjectionChild.Run("tool withheld");
        withheld.packages = TOOL;
        InjectionChild.run(server, withheld);
        assertEquals("no package query at all", "0", withheld.printed("packageQueries"));
        assertEquals(Collections.emptyList(), hookEvents("tool withheld"));

        InjectionChild.Run granted = new InjectionChild.Run("tool granted");
        granted.packages = TOOL;
        granted.privacyMask = PACKAGE_QUERY;
        granted.expected.add("5/37");
        InjectionChild.run(server, granted);
        assertTrue(granted.toString(), Integer.parseInt(granted.printed("packageQueries")) > 0);
        assertTrue(granted.toString(), granted.delivered().contains("5/37"));
        assertEquals(Arrays.asList("5/37/package " + TOOL), hookEvents("tool granted"));
        assertEquals("analysis_tool", TokenServer.field(record("tool granted"), "K139"));
    }

    @Test
    public void aMarkerFileUnderTheFixtureRoot() throws Exception {
        Path root = temporary.resolve("marker-root");
        Path marker = root.resolve("system/framework/XposedBridge.jar");
        Files.createDirectories(marker.getParent());
        Files.write(marker, new byte[0]);
        InjectionChild.Run run = new InjectionChild.Run("marker");
        run.environment.put("RISK_FS_ROOT", root.toString());
        run.expected.add("5/50");
        InjectionChild.run(server, run);
        assertTrue(run.toString(), run.delivered().contains("5/50"));
        assertEquals(Arrays.asList("5/50/file /system/framework/XposedBridge.jar"), hookEvents("marker"));
        assertEquals("framework_marker", TokenServer.field(record("marker"), "K139"));
        assertEquals("the system counts as modified", "1", TokenServer.field(record("marker"), "K142"));
    }

    @Test
    public void aSystemLibraryMappedWritableAndExecutable() throws Exception {
        Path jdkLibrary = Paths.get(System.getProperty("java.home"), "lib", "libjava.so").toRealPath();
        Path mapper = InjectionChild.fixtureCopy(temporary.resolve("mapper/libmapper.so"));
        InjectionChild.Run run = new InjectionChild.Run("writable code");
        run.before.add(mapper.toString());  // before the creation: no injection, and the mapping is there
        run.environment.put("RISK_FIXTURE_ON_LOAD", "map-writable-code:" + jdkLibrary);
        run.expected.add("5/40");
        InjectionChild.run(server, run);
        assertTrue(run.toString(), run.delivered().contains("5/40"));
        assertEquals(Arrays.asList("5/40/writable executable mapping of " + jdkLibrary), hookEvents("writable code"));
        assertEquals("wx_system_code", TokenServer.field(record("writable code"), "K139"));
    }

    @Test
    public void anInlineHookOnTheCLibrarysStrstr() throws Exception {
        Path patcher = InjectionChild.fixtureCopy(temporary.resolve("patcher/libpatcher.so"));
        InjectionChild.Run run = new InjectionChild.Run("inline hook");
        run.before.add(patcher.toString());  // patches in its JNI_OnLoad, before the creation
        run.environment.put("RISK_FIXTURE_ON_LOAD", "patch-strstr");
        run.expected.add("5/52");
        InjectionChild.run(server, run);
        assertTrue(run.toString(), run.delivered().contains("5/52"));
        List<String> events = hookEvents("inline hook");
        assertEquals(events.toString(), 1, events.size());
        assertTrue(events.toString(), events.get(0).matches(
                "5/52/strstr of /\\S*libc\\.so\\.6 jumps into " + java.util.regex.Pattern.quote(patcher.toRealPath().toString())));
        assertEquals("inline_hook", TokenServer.field(record("inline hook"), "K139"));
        assertEquals("6", TokenServer.field(record("inline hook"), "K131"));
    }
}
