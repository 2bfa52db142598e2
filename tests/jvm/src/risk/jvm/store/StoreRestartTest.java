package risk.jvm.store;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Comparator;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Properties;
import java.util.stream.Stream;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.HostStores;
import risk.jvm.Sdk;

/**
 * Values saved through the natives come back in a later process with the same data directory
 * and host stores, and survive the loss of either the files or the host stores.
 */
public class StoreRestartTest {
    private static final String TOKEN_NAME = "e150beba69983d909657d9003c0a4378";
    /** Outside the basic plane and a NUL: both take special forms on their way through JNI. */
    private static final String SCENE = "checkout \uD83D\uDE00 \u4E2D a\u0000b";

    @Test
    public void valuesPersistAcrossProcessesAndLostCopies() throws Exception {
        long handle = Sdk.handle();
        d.eda9fef(handle, "sdk-wide", "install-7f3a");
        d.e2d0e2f(handle, "app-one", TOKEN_NAME, "token-\u00e9-1");
        d.efa82dd(handle, "app-one", SCENE);
        d.eda9fef(handle, "removed", "soon gone");
        d.eda9fef(handle, "removed", "");

        assertEquals("install-7f3a", d.ef13fa9(handle, "sdk-wide"));
        assertEquals("token-\u00e9-1", d.e643706(handle, "app-one", TOKEN_NAME));
        assertEquals(SCENE, d.e643706(handle, "app-one", "Scene"));
        assertEquals("app-one:Scene", SCENE, d.ef13fa9(handle, "app-one:Scene"));
        assertEquals("", d.e643706(handle, "app-two", "Scene"));
        assertEquals("", d.ef13fa9(handle, "removed"));

        Map<String, String> expected = new LinkedHashMap<>();
        expected.put("/sdk-wide", "install-7f3a");
        expected.put("app-one/" + TOKEN_NAME, "token-\u00e9-1");
        expected.put("app-one/Scene", SCENE);
        expected.put("app-two/Scene", "");
        expected.put("/removed", "");

        Path data = Paths.get(System.getProperty("risk.data.dir"));
        assertTrue(Files.size(data.resolve("cache/.cache_tmpXX.db")) > 32);
        assertTrue(Files.size(data.resolve("databases/.android.db")) > 32);
        assertEquals("three saved names in each host store", 3, countKeys("A/"));
        assertEquals(3, countKeys("B/"));
        assertEquals(3, countKeys("C/.sf.db/"));

        assertEquals(expected, readInChild(expected));

        Path hostFile = Paths.get(System.getProperty("risk.host.store"));
        Path saved = hostFile.resolveSibling("host-stores.saved");
        Files.move(hostFile, saved);
        assertEquals("from the two files alone", expected, readInChild(expected));

        Files.move(saved, hostFile);
        deleteTree(data.resolve("cache"));
        deleteTree(data.resolve("databases"));
        assertEquals("from the host stores alone", expected, readInChild(expected));
    }

    private static long countKeys(String prefix) {
        Properties all = HostStores.snapshot();
        return all.stringPropertyNames().stream().filter(key -> key.startsWith(prefix)).count();
    }

    private static Map<String, String> readInChild(Map<String, String> names) throws Exception {
        ChildJvm.Result child = ChildJvm.run(StoreReadChild.class, names.keySet().toArray(new String[0]));
        assertEquals(child.output, 0, child.exitCode);
        assertFalse(child.output, child.hasJniWarning());
        return StoreReadChild.values(child.output);
    }

    private static void deleteTree(Path root) throws IOException {
        try (Stream<Path> paths = Files.walk(root)) {
            for (Path path : (Iterable<Path>) paths.sorted(Comparator.reverseOrder())::iterator) {
                Files.delete(path);
            }
        }
    }
}
