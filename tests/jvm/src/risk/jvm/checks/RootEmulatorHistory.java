package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import risk.jvm.ChildJvm;
import risk.jvm.token.TokenServer;

/** What the root and emulator tests read: the event history a request carried, the watcher thread. */
final class RootEmulatorHistory {
    /** The thread name the library gives its root watcher. */
    static final String WATCHER_THREAD = "risk-rootwatch";

    // Possessive: a plain group recurses once per character of a text, and a long one overflows the stack.
    private static final Pattern EVENT = Pattern.compile(
            "\\{\"code\": (\\d+), \"event\": (\\d+), \"msg\": \"((?:[^\"\\\\]++|\\\\.)*+)\", \"ts\": \\d+\\}");

    private RootEmulatorHistory() {
    }

    /** The record of the request made with the user parameter "case" set to `caseName`. */
    static String recordOf(TokenServer server, String caseName) {
        for (String record : server.records()) {
            if (caseName.equals(TokenServer.field(record, "user_case"))) {
                return record;
            }
        }
        throw new AssertionError("no request of case " + caseName);
    }

    /**
     * The events of one type in the record's history (K350), as "type/code/text" in text order:
     * events reported together reach the list in no fixed order.
     */
    static List<String> eventsOfType(String record, int type) {
        String history = TokenServer.field(record, "K350");
        List<String> events = new ArrayList<>();
        if (history == null) {
            return events;
        }
        Matcher matcher = EVENT.matcher(history.replace("\\\"", "\"").replace("\\\\", "\\"));
        while (matcher.find()) {
            if (Integer.parseInt(matcher.group(2)) == type) {
                events.add(type + "/" + matcher.group(1) + "/" + matcher.group(3));
            }
        }
        Collections.sort(events);
        return events;
    }

    /** Whether a thread of this process has the root watcher's name. */
    static boolean rootWatcherAlive() {
        try (DirectoryStream<Path> tasks = Files.newDirectoryStream(Paths.get("/proc/self/task"))) {
            for (Path task : tasks) {
                try {
                    String name = new String(Files.readAllBytes(task.resolve("comm")), StandardCharsets.UTF_8).trim();
                    if (name.equals(WATCHER_THREAD)) {
                        return true;
                    }
                } catch (IOException ended) {
                    // The thread ended while we looked.
                }
            }
            return false;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** The child's printed value of `name`. */
    static String printed(ChildJvm.Result result, String name) {
        Matcher matcher = Pattern.compile("(?m)^" + Pattern.quote(name) + "=(.*)$").matcher(result.output);
        assertTrue(result.output, matcher.find());
        return matcher.group(1);
    }

    /**
     * Runs a child on a device fixture and checks that it ran cleanly and that its JVM ended by
     * itself soon after its main returned, with the root watcher still waiting where the device
     * is a debuggable build (elsewhere no watcher runs).
     */
    static ChildJvm.Result runChild(TokenServer server, String caseName, Map<String, String> device, long privacyMask,
            String packages) throws IOException, InterruptedException {
        ChildJvm.Result result = ChildJvm.run(device, RootEmulatorChild.class, server.baseUrl(), caseName,
                Long.toString(privacyMask), packages);
        long ended = System.currentTimeMillis();
        assertEquals(result.output, 0, result.exitCode);
        assertFalse(result.output, result.hasJniWarning());
        assertEquals(result.output, "true", printed(result, "created"));
        assertNotNull(printed(result, "token"));
        boolean debuggable = Files.readAllLines(Paths.get(device.get("RISK_SYSTEM_PROPERTIES"))).contains("ro.debuggable=1");
        assertEquals("the watcher still waits when main returns, on a debuggable build", Boolean.toString(debuggable),
                printed(result, "watcherWaiting"));
        long mainEnded = Long.parseLong(printed(result, "mainEndsAt"));
        // A hang check, not a speed goal: a JVM that waited for the watcher would run into the
        // child's time limit instead.
        assertTrue("the JVM ended " + (ended - mainEnded) + " ms after main", ended - mainEnded < 20000);
        return result;
    }

    /** A device fixture: the fixture root and the properties file. */
    static Map<String, String> device(Path root, Path properties) {
        return Map.of("RISK_FS_ROOT", root.toString(), "RISK_SYSTEM_PROPERTIES", properties.toString());
    }
}
