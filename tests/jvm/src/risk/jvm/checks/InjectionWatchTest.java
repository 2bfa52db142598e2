package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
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
 * The injection watch through the natives, each case a process of its own: a library loaded from
 * a temporary directory after the SDK's creation is reported (5, 38) naming it and one loaded
 * before is not; a thread started from anonymous executable memory is reported naming its
 * region once; the application's own libraries and the JDK's are no injection, also through a
 * data directory reached by a link. The host sees the
 * event after "e9cb1c6", and the event history the server receives names what was found.
 */
public class InjectionWatchTest {
    private static final String LOADED_FROM_OUTSIDE = " loaded from outside the system and the application";
    private static TokenServer server;
    private static Path temporary;

    @BeforeClass
    public static void start() throws IOException {
        server = TokenServer.start();
        temporary = Files.createTempDirectory("risk-injection");
    }

    @AfterClass
    public static void stop() throws IOException {
        server.close();
        try (var paths = Files.walk(temporary)) {
            paths.sorted(Collections.reverseOrder()).forEach(path -> path.toFile().delete());
        }
    }

    private static List<String> hookEvents(String caseName) {
        return RootEmulatorHistory.eventsOfType(RootEmulatorHistory.recordOf(server, caseName), 5);
    }

    @Test
    public void aLibraryLoadedAfterTheCreationIsReportedAndOneLoadedBeforeIsNot() throws Exception {
        Path early = InjectionChild.fixtureCopy(temporary.resolve("early/libearly.so"));
        Path late = InjectionChild.fixtureCopy(temporary.resolve("late/liblate.so"));
        InjectionChild.Run run = new InjectionChild.Run("libraries");
        run.before.add(early.toString());
        run.after.add(late.toString());
        run.expected.add("5/38");
        InjectionChild.run(server, run);
        assertEquals(run.toString(), "0", run.printed("before-switch"));
        assertTrue(run.toString(), run.delivered().contains("5/38"));
        assertEquals(Arrays.asList("5/38/library " + late + LOADED_FROM_OUTSIDE), hookEvents("libraries"));
    }

    @Test
    public void threadsStartedFromOneRegionOfAnonymousCodeAreReportedOnceNamingIt() throws Exception {
        Path library = InjectionChild.fixtureCopy(temporary.resolve("thread/libthread.so"));
        InjectionChild.Run run = new InjectionChild.Run("thread");
        run.after.add(library.toString());
        // Its JNI_OnLoad starts a thread that starts five from one region of anonymous code 4 s
        // later: glibc's dlopen is left alone, so the library's own calls are watched from the
        // monitor's next pass on (a thread started elsewhere, a debugger round), not from its load.
        run.environment.put("RISK_FIXTURE_ON_LOAD", "anonymous-threads-after:4000,5");
        run.expected.add("5/38");
        run.expected.add("5/38");  // the library and, later, the thread
        InjectionChild.run(server, run);
        List<String> events = hookEvents("thread");
        assertEquals(events.toString(), 2, events.size());
        assertTrue(events.toString(), events.contains("5/38/library " + library + LOADED_FROM_OUTSIDE));
        assertTrue(events.toString(), events.stream().anyMatch(event -> event.matches(
                "5/38/thread started at 0x[0-9a-f]+, outside every library's code, in anonymous memory 0x[0-9a-f]+-0x[0-9a-f]+")));
        assertFalse(run.toString(), run.delivered().isEmpty());
    }

    /**
     * Android gives the data directory as /data/user/0/PKG, a link to /data/data/PKG, and its loader
     * names a library by its real path: the application's own library, loaded after the creation
     * by its real path or by the path through the link, is no injection.
     */
    @Test
    public void theApplicationsOwnLibrariesThroughALinkedDataDirectoryAreNoInjection() throws Exception {
        Path real = Files.createDirectories(temporary.resolve("data/data/com.qv.risk.testapp"));
        Path users = Files.createDirectories(temporary.resolve("data/user"));
        Path linked = Files.createSymbolicLink(users.resolve("0"), real.getParent()).resolve(real.getFileName());
        Path byRealPath = InjectionChild.fixtureCopy(real.resolve("files/libplugin.so"));
        InjectionChild.fixtureCopy(real.resolve("app_hotfix/libfix.so"));
        InjectionChild.Run run = new InjectionChild.Run("linked data directory");
        run.properties.put("risk.data.dir", linked.toString());
        run.after.add(byRealPath.toString());
        run.after.add(linked.resolve("app_hotfix/libfix.so").toString());
        InjectionChild.run(server, run);
        assertEquals(Collections.emptyList(), hookEvents("linked data directory"));
        assertFalse(run.toString(), run.delivered().contains("5/38"));
    }

    @Test
    public void theApplicationsOwnLibrariesAndTheJdksAreNoInjection() throws Exception {
        Path own = InjectionChild.fixtureCopy(Paths.get(System.getProperty("risk.data.dir"), "files", "libown.so"));
        InjectionChild.Run run = new InjectionChild.Run("own libraries");
        run.after.add(own.toString());
        run.after.add(Paths.get(System.getProperty("java.home"), "lib", "libmanagement.so").toString());
        InjectionChild.run(server, run);
        assertEquals(Collections.emptyList(), hookEvents("own libraries"));
        assertFalse(run.toString(), run.delivered().contains("5/38"));
    }
}
