package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.token.TokenServer;

/**
 * Libraries loaded after the SDK's creation past every relocation slot, each case a child JVM:
 * Debian's gdb attached to the running JVM makes it call dlopen; a library calls dlopen through a
 * pointer from dlsym, with nothing loaded after it. The debugger watch's next round reports each
 * (5, 38) naming the library. And the host's own loads behave as without the SDK: a plug-in whose
 * RUNPATH is $ORIGIN opens its sibling by a bare name and by "$ORIGIN/NAME".
 */
public class LoaderCallerTest {
    private static final String LOADED_FROM_OUTSIDE = " loaded from outside the system and the application";
    private static TokenServer server;
    private static Path temporary;

    @BeforeClass
    public static void start() throws Exception {
        server = TokenServer.start();
        temporary = Files.createTempDirectory(Paths.get(System.getProperty("risk.work.dir")), "loader");
    }

    @AfterClass
    public static void stop() {
        server.close();
    }

    /** A sanitizer's runtime preloaded into the JVM: it replaces dlopen with one of its own. */
    private static boolean underSanitizer() {
        String preload = System.getenv("LD_PRELOAD");
        return preload != null && preload.matches(".*lib(asan|tsan|ubsan).*");
    }

    private static List<String> hookEvents(String caseName) {
        return RootEmulatorHistory.eventsOfType(RootEmulatorHistory.recordOf(server, caseName), 5);
    }

    @Test
    public void aPlugInOpensItsSiblingAlongItsRunpathAfterTheCreation() throws Exception {
        // The sanitizers' own dlopen makes their runtime every caller, with or without the SDK.
        Skip.unless(!underSanitizer(), "a sanitizer's dlopen interceptor hides the caller's RUNPATH");
        for (String name : new String[] {"libsibling.so", "$ORIGIN/libsibling.so"}) {
            Path directory = temporary.resolve(name.startsWith("$") ? "origin" : "bare");
            Path plugin = InjectionChild.fixtureCopy(directory.resolve("libplugin.so"));
            InjectionChild.fixtureCopy(directory.resolve("libsibling.so"));
            InjectionChild.Run run = new InjectionChild.Run("sibling " + name);
            run.after.add(plugin.toString());  // its JNI_OnLoad fails when the sibling does not open
            run.environment.put("RISK_FIXTURE_ON_LOAD", "open-sibling:" + name);
            InjectionChild.run(server, run);  // a failed System.load ends the child with an error
        }
    }

    @Test
    public void aLibraryLoadedThroughAPointerToTheLoaderWithNothingAfterIt() throws Exception {
        Path loader = InjectionChild.fixtureCopy(temporary.resolve("pointer/libloader.so"));
        Path loaded = InjectionChild.fixtureCopy(temporary.resolve("pointer/libloaded.so"));
        InjectionChild.Run run = new InjectionChild.Run("by pointer");
        run.after.add(loader.toString());
        run.environment.put("RISK_FIXTURE_ON_LOAD", "open-by-pointer:" + loaded);
        run.expected.add("5/38");
        run.expected.add("5/38");
        InjectionChild.run(server, run);
        assertTrue(hookEvents("by pointer").toString(),
                hookEvents("by pointer").contains("5/38/library " + loaded + LOADED_FROM_OUTSIDE));
    }

    private static boolean gdbAvailable() {
        return Files.isExecutable(Paths.get("/usr/bin/gdb"));
    }

    @Test
    public void gdbAttachedAfterTheCreationMakesTheProcessLoadALibrary() throws Exception {
        Skip.unless(gdbAvailable(), "needs gdb (scripts/install-deps.sh installs it)");
        // A call made by gdb into a stopped JVM whose dlopen is a sanitizer's may wait on a lock
        // that a stopped thread holds.
        Skip.unless(!underSanitizer(), "gdb's call into a sanitizer's dlopen may wait on a stopped thread");
        Path injected = InjectionChild.fixtureCopy(temporary.resolve("gdb/libinjected.so"));
        Path output = Files.createTempFile(temporary, "attach-target", ".txt");
        Process target = ChildJvm.start(new ChildJvm.Launch(), output, AttachTargetChild.class, server.baseUrl(), "gdb");
        try {
            long deadline = System.currentTimeMillis() + 60000;
            while (!Files.readString(output).contains("ready\n") && System.currentTimeMillis() < deadline) {
                Thread.sleep(20);
            }
            assertTrue(Files.readString(output), Files.readString(output).contains("ready\n"));
            Path gdbOutput = Files.createTempFile(temporary, "gdb", ".txt");
            Process gdb = new ProcessBuilder("gdb", "-p", Long.toString(target.pid()), "-batch", "-nx",
                    "-ex", "call (void*)dlopen(\"" + injected + "\", 2)").redirectErrorStream(true)
                    .redirectOutput(gdbOutput.toFile()).start();
            boolean ended = gdb.waitFor(60, TimeUnit.SECONDS);
            if (!ended) gdb.destroyForcibly().waitFor();
            String said = Files.readString(gdbOutput);
            assertTrue("gdb did not end: " + said, ended);
            Skip.unless(!said.contains("ptrace: Operation not permitted") && !said.contains("Could not attach"),
                    "the kernel refuses ptrace here: " + said);
            assertTrue(said, said.matches("(?s).*\\$1 = \\(void \\*\\) 0x[0-9a-f]+.*"));
            assertTrue("the target did not end", target.waitFor(ChildJvm.TIMEOUT_SECONDS, TimeUnit.SECONDS));
            String printed = Files.readString(output);
            assertEquals(printed, 0, target.exitValue());
            assertTrue(printed, printed.contains("delivered=") && printed.contains("5/38"));
            assertTrue(hookEvents("gdb").toString(),
                    hookEvents("gdb").contains("5/38/library " + injected + LOADED_FROM_OUTSIDE));
        } finally {
            target.destroyForcibly();
        }
    }
}
