package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.token.TokenServer;

/**
 * The package-header check at the SDK's creation: a package file with bytes in front of its zip
 * is reported as (4, 0), to the host once delivery is on and in the event history with what the
 * file starts with; a real zip and a missing file are not. Each case is a process of its own.
 */
public class PackageHeaderTest {
    private static final Path WORK = Paths.get(System.getProperty("risk.work.dir"));
    private static TokenServer server;

    @BeforeClass
    public static void startServer() throws IOException {
        server = TokenServer.start();
    }

    @AfterClass
    public static void stopServer() {
        server.close();
    }

    static byte[] zip() throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try (ZipOutputStream out = new ZipOutputStream(bytes)) {
            out.putNextEntry(new ZipEntry("AndroidManifest.xml"));
            out.write("<manifest/>".getBytes(StandardCharsets.UTF_8));
            out.closeEntry();
        }
        return bytes.toByteArray();
    }

    private static CheckChildJvm.Result runWith(String name, byte[] content) throws Exception {
        Path directory = Files.createDirectories(WORK.resolve(name));
        Path data = Files.createDirectories(directory.resolve("data"));
        Path apk = directory.resolve("base.apk");
        if (content != null) Files.write(apk, content);
        CheckChildJvm.Result result = new CheckChildJvm(server).run(apk.toString(), data.toString());
        assertEquals(result.toString(), 0, result.exitCode);
        assertFalse(result.toString(), result.deliveredBeforeSwitch());
        assertFalse(result.toString(), result.history.isEmpty());
        return result;
    }

    @Test
    public void bytesInFrontOfTheZipAreReported() throws Exception {
        byte[] zip = zip();
        byte[] prefixed = new byte[zip.length + 4];
        System.arraycopy(new byte[] {'d', 'e', 'x', '\n'}, 0, prefixed, 0, 4);
        System.arraycopy(zip, 0, prefixed, 4, zip.length);
        CheckChildJvm.Result result = runWith("prefixed", prefixed);
        String apk = WORK.resolve("prefixed/base.apk").toString();
        assertTrue(result.toString(), result.hasText(4, 0, "package file " + apk + " starts with 6465780a, not a zip header"));
        assertTrue(result.toString(), result.delivered.contains("4/0"));
    }

    @Test
    public void aZipOrAMissingFileIsNot() throws Exception {
        for (String name : new String[] {"zip", "missing"}) {
            CheckChildJvm.Result result = runWith(name, name.equals("zip") ? zip() : null);
            assertTrue(name + ": " + result, result.events(4, 0).isEmpty());
            assertFalse(name + ": " + result, result.delivered.contains("4/0"));
        }
    }
}
