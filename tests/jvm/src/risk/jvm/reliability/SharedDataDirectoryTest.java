package risk.jvm.reliability;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import java.util.concurrent.TimeUnit;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.Sdk;
import risk.jvm.token.TokenServer;

/**
 * Processes of one app (main, ":push", ...) make the SDK on one data directory at the same time,
 * each with its own view of the host stores: their writes all stay, and they make one
 * installation identifier between them.
 */
public class SharedDataDirectoryTest {
    private static final String APP = "shared-app";
    private static final long DEADLINE_MS = 120000;

    private static Path work() {
        return Paths.get(System.getProperty("risk.work.dir"));
    }

    private static String text(Path output) throws Exception {
        return new String(Files.readAllBytes(output), StandardCharsets.UTF_8);
    }

    /** Starts the children, lets them go together once all are ready, and waits for their end. */
    private static void runTogether(String name, List<String[]> argumentsOfEach) throws Exception {
        Path go = work().resolve(name + "-go");
        List<Process> children = new ArrayList<>();
        List<Path> outputs = new ArrayList<>();
        try {
            for (int i = 0; i < argumentsOfEach.size(); i++) {
                String[] given = argumentsOfEach.get(i);
                String[] arguments = new String[given.length + 2];
                arguments[0] = given[0];
                arguments[1] = go.toString();
                arguments[2] = work().resolve(name + "-hosts-" + i + ".properties").toString();
                System.arraycopy(given, 1, arguments, 3, given.length - 1);
                Path output = work().resolve(name + "-child-" + i + ".txt");
                outputs.add(output);
                children.add(ChildJvm.start(new ChildJvm.Launch(), output, SharedDataDirectoryChild.class, arguments));
            }
            long deadline = System.currentTimeMillis() + DEADLINE_MS;
            for (int i = 0; i < children.size(); i++) {
                while (!text(outputs.get(i)).contains("READY") && children.get(i).isAlive()
                        && System.currentTimeMillis() < deadline) {
                    Thread.sleep(5);
                }
                assertTrue(text(outputs.get(i)), text(outputs.get(i)).contains("READY"));
            }
            Files.createFile(go);
            for (int i = 0; i < children.size(); i++) {
                assertTrue("child " + i + " did not end", children.get(i).waitFor(DEADLINE_MS, TimeUnit.MILLISECONDS));
                String printed = text(outputs.get(i));
                assertEquals(printed, 0, children.get(i).exitValue());
                assertTrue(printed, printed.contains("DONE"));
                assertFalse(printed, ChildJvm.JNI_WARNING.matcher(printed).find());
                assertFalse(printed, ChildJvm.SANITIZER_REPORT.matcher(printed).find());
            }
        } finally {
            for (Process child : children) {
                child.destroyForcibly().waitFor(60, TimeUnit.SECONDS);
            }
        }
    }

    @Test
    public void twoProcessesWritingAtOnceLoseNothing() throws Exception {
        int each = 200;
        List<String[]> children = new ArrayList<>();
        children.add(new String[] {"fill", "-", APP, "first-", String.valueOf(each)});
        children.add(new String[] {"fill", "-", APP, "second-", String.valueOf(each)});
        runTogether("fill", children);

        // Read back by a third process, this one, whose host stores hold none of the values.
        long handle = Sdk.handle();
        List<String> lost = new ArrayList<>();
        for (String prefix : new String[] {"first-", "second-"}) {
            for (int i = 0; i < each; i++) {
                String name = prefix + i;
                if (!SharedDataDirectoryChild.filled(name).equals(d.e643706(handle, APP, name))) {
                    lost.add(name);
                }
            }
        }
        assertEquals("lost of " + 2 * each + ": " + lost, 0, lost.size());
    }

    /**
     * The cached token call keeps what it read of the stored pair while the store is unchanged:
     * a token written by the host ("e2d0e2f") or by another process is what the next call
     * returns, without asking the server.
     */
    @Test
    public void cachedTokenFollowsEveryWriteOfTheStoredToken() throws Exception {
        String app = "shared-token-app";
        String tokenName = "e150beba69983d909657d9003c0a4378";
        long handle = Sdk.handle();
        try (TokenServer server = TokenServer.start()) {
            String[] pairs = Sdk.pairs("KEY_URL", server.baseUrl());
            String issued = d.e19e709(handle, app, pairs);
            assertFalse(issued, issued.isEmpty() || issued.contains("!"));
            assertEquals(issued, d.e19e709(handle, app, pairs));
            int requests = server.count();

            d.e2d0e2f(handle, app, tokenName, "written-by-the-host");
            assertEquals("written-by-the-host", d.e19e709(handle, app, pairs));

            List<String[]> children = new ArrayList<>();
            children.add(new String[] {"put", "-", app, tokenName, "written-by-another-process"});
            runTogether("put-token", children);
            assertEquals("written-by-another-process", d.e19e709(handle, app, pairs));
            assertEquals("written-by-another-process", d.e19e709(handle, app, pairs));
            assertEquals("no request for a stored token", requests, server.count());
        }
    }

    @Test
    public void twoProcessesStartingAtOnceSendOneInstallationId() throws Exception {
        int rounds = 6;
        try (TokenServer server = TokenServer.start()) {
            for (int round = 0; round < rounds; round++) {
                server.reset();
                String data = Files.createDirectories(work().resolve("data-" + round)).toString();
                List<String[]> children = new ArrayList<>();
                children.add(new String[] {"token", data, APP, server.baseUrl(), "3"});
                children.add(new String[] {"token", data, APP, server.baseUrl(), "3"});
                runTogether("token-" + round, children);
                // A later process of the same installation.
                children.clear();
                children.add(new String[] {"token", data, APP, server.baseUrl(), "2"});
                runTogether("later-" + round, children);

                Set<String> identifiers = new TreeSet<>();
                List<String> records = server.records();
                for (String record : records) {
                    identifiers.add(String.valueOf(TokenServer.field(record, "K58")));
                }
                assertEquals(8, records.size());
                assertEquals("round " + round + ": " + identifiers, 1, identifiers.size());
            }
        }
    }
}
