package risk.jvm.reliability;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.Sdk;
import risk.jvm.token.TokenServer;

/**
 * A FIFO in place of a store file: a later process's token call returns within its wait (it used
 * to hang in the FIFO's open with the store's lock held), and the other copies serve the token.
 */
public class StoreFifoTest {
    /** A hang shows as the child's own time limit; this only catches a call that waited long. */
    private static final long MAX_CALL_MS = 5000;

    @Test
    public void fifoInPlaceOfAStoreFileDoesNotHangTheTokenCall() throws Exception {
        try (TokenServer server = TokenServer.start()) {
            String app = "fifo-app";
            String first = d.e19e709(Sdk.handle(), app, Sdk.pairs("KEY_URL", server.baseUrl()));
            assertFalse(first, first.contains("!"));

            Path storeFile = Paths.get(System.getProperty("risk.data.dir"), "cache", ".cache_tmpXX.db");
            assertTrue(Files.isRegularFile(storeFile));
            Files.delete(storeFile);
            Process mkfifo = new ProcessBuilder("mkfifo", storeFile.toString()).inheritIO().start();
            assertEquals(0, mkfifo.waitFor());

            ChildJvm.Result child = ChildJvm.run(StoreFifoChild.class, server.baseUrl(), app);
            assertEquals(child.output, 0, child.exitCode);
            assertFalse(child.output, child.hasJniWarning());
            System.out.println(child.output);
            assertTrue(child.output, child.output.contains("STORED=" + first + "\n"));
            long elapsed = Long.parseLong(child.output.replaceAll("(?s).*ELAPSED_MS=(\\d+).*", "$1"));
            assertTrue("the calls took " + elapsed + " ms", elapsed < MAX_CALL_MS);
        }
    }
}
