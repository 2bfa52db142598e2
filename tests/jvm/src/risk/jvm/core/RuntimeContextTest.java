package risk.jvm.core;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.stream.Stream;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.SystemProperties;

/**
 * The runtime context of the SDK creation: where the package name, package file and data
 * directory come from. Each case is a process of its own, since the set-up runs once per process.
 */
public class RuntimeContextTest {
    private static final Path WORK = Paths.get(System.getProperty("risk.work.dir"));

    /** One creation: API level, context source and the context's answers ("-" for null). */
    private static final class Case {
        final String name;
        final String apiLevel;
        final String source;
        final boolean fileDir;
        final boolean infoDir;
        final boolean packagePath;
        // Expectations.
        final boolean created;
        final String called;
        final String dataDirectory;  // "file", "info" or null

        Case(String name, String apiLevel, String source, boolean fileDir, boolean infoDir, boolean packagePath,
                boolean created, String called, String dataDirectory) {
            this.name = name;
            this.apiLevel = apiLevel;
            this.source = source;
            this.fileDir = fileDir;
            this.infoDir = infoDir;
            this.packagePath = packagePath;
            this.created = created;
            this.called = called;
            this.dataDirectory = dataDirectory;
        }
    }

    private static final String NAME_PATH = "getPackageName,getPackageResourcePath";

    private static final Case[] CASES = {
        new Case("data dir from getDataDir at 24", "24", "given", true, true, true, true,
                NAME_PATH + ",getDataDir", "file"),
        new Case("application info below 24", "23", "given", true, true, true, true,
                NAME_PATH + ",getPackageManager", "info"),
        new Case("application info when getDataDir gives null", "33", "given", false, true, true, true,
                NAME_PATH + ",getDataDir,getPackageManager", "info"),
        new Case("nothing known still succeeds", "33", "given", false, false, false, true,
                NAME_PATH + ",getDataDir,getPackageManager", null),
        new Case("current application without a context", "33", "activity-thread", true, true, true, true,
                NAME_PATH + ",getDataDir", "file"),
        new Case("initial application as the last resort", "33", "app-globals", true, true, true, true,
                NAME_PATH + ",getDataDir", "file"),
        new Case("no context at all", "33", "none", true, true, true, false, "", null),
        new Case("a failed set-up leaves the next creation its chance", "33", "given-after-none", true, true, true,
                true, NAME_PATH + ",getDataDir", "file"),
    };

    private static boolean hasFiles(Path directory) throws IOException {
        if (!Files.isDirectory(directory)) return false;
        try (Stream<Path> files = Files.walk(directory)) {
            return files.anyMatch(Files::isRegularFile);
        }
    }

    @Test
    public void contextSourcesAndFallbacks() throws Exception {
        int index = 0;
        for (Case c : CASES) {
            String where = c.name + ": ";
            Path root = WORK.resolve("context-" + index++);
            Path fileDir = root.resolve("from-file");
            Path infoDir = root.resolve("from-info");
            Files.createDirectories(fileDir);
            Files.createDirectories(infoDir);
            SystemProperties.set("ro.build.version.sdk", c.apiLevel);

            ChildJvm.Result result = ChildJvm.run(RuntimeContextChild.class, c.source,
                    c.fileDir ? fileDir.toString() : "-", c.infoDir ? infoDir.toString() : "-",
                    c.packagePath ? root.resolve("base.apk").toString() : "-");
            String out = result.output;
            assertEquals(where + out, 0, result.exitCode);
            assertFalse(where + out, result.hasJniWarning());
            assertTrue(where + out, out.contains("created=" + c.created + "\n"));
            assertTrue(where + out, out.contains("called=" + c.called + "\n"));
            boolean failsFirst = c.source.equals("given-after-none");
            assertEquals(where + out, failsFirst, out.contains("first created=false\n"));
            assertEquals(where + out, !c.created || failsFirst, out.contains("E/Risk: fail to da2_android_init"));
            assertEquals(where + out, c.created && !c.packagePath, out.contains("W/Risk: can'f find apk"));
            assertEquals(where + out, c.created && c.dataDirectory == null,
                    out.contains("W/Risk: can'f find data dir"));
            assertEquals(where + "files under the file dir", "file".equals(c.dataDirectory), hasFiles(fileDir));
            assertEquals(where + "files under the info dir", "info".equals(c.dataDirectory), hasFiles(infoDir));
        }
    }
}
