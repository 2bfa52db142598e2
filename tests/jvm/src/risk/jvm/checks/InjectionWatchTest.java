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
 * address; the application's own libraries and the JDK's are no injection. The host sees the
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
    public void aThreadStartedFromAnonymousCodeIsReported() throws Exception {
        Path library = InjectionChild.fixtureCopy(temporary.resolve("thread/libthread.so"));
        InjectionChild.Run run = new InjectionChild.Run("thread");
        run.after.add(library.toString());
        // Its JNI_OnLoad starts a thread that starts one from anonymous code 4 s later: glibc's
        // dlopen is left alone, so the library's own calls are watched from the monitor's next
        // pass on (a thread started elsewhere, a debugger round), not from its load.
        run.environment.put("RISK_FIXTURE_ON_LOAD", "anonymous-thread-after:4000");
        run.expected.add("5/38");
        run.expected.add("5/38");  // the library and, later, the thread
        InjectionChild.run(server, run);
        List<String> events = hookEvents("thread");
        assertEquals(events.toString(), 2, events.size());
        assertTrue(events.toString(), events.contains("5/38/library " + library + LOADED_FROM_OUTSIDE));
        assertTrue(events.toString(), events.stream().anyMatch(
                event -> event.matches("5/38/thread started at 0x[0-9a-f]+, outside every library's code")));
        assertFalse(run.toString(), run.delivered().isEmpty());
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
