package risk.jvm.store;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;

import com.qv.mobile.risk.a.d;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Map;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.Host;
import risk.jvm.Http;
import risk.jvm.Sdk;
import risk.jvm.token.TokenServer;

/**
 * The server issues the same token again, as it does for a device it knows: the token and its
 * new time still travel together to every copy, so a copy that had lost its token gets the
 * whole pair back, not the new time alone.
 */
public class ReissuedTokenTest {
    private static final String APP = "reissued";
    private static final String TOKEN_NAME = "e150beba69983d909657d9003c0a4378";
    private static final String TIME_NAME = "eca0f8197edb14b1f0054232fe919e5c";
    private static final String[] HOST_STORE_WRITES = {"faeaeb3", "f74d83b", "f01ef2c"};

    @Test
    public void aReissuedTokenIsWrittenWithItsTimeToEveryCopy() throws Exception {
        try (TokenServer server = TokenServer.start()) {
            long handle = Sdk.handle();
            assertNotEquals(0, handle);
            // The first reply is replayed for every later request: the same token each time.
            AtomicReference<Object[]> firstReply = new AtomicReference<>();
            Host.answer("fc7ec8a", args -> {
                Object[] reply = firstReply.get();
                if (reply == null) {
                    reply = Http.post((String) args[0], (byte[]) args[1]);
                    firstReply.set(reply);
                }
                return reply;
            });
            String[] pairs = Sdk.pairs("KEY_URL", server.baseUrl(), "PRIVATE_CLEAR_TOKEN", "true");
            String token = d.e19e709(handle, APP, pairs);
            assertFalse(token, token.isEmpty() || token.contains("!"));
            String firstTime = d.e643706(handle, APP, TIME_NAME);

            Path data = Paths.get(System.getProperty("risk.data.dir"));
            Files.delete(data.resolve("cache/.cache_tmpXX.db"));  // this copy loses the pair
            int[] writesBefore = new int[HOST_STORE_WRITES.length];
            for (int i = 0; i < HOST_STORE_WRITES.length; i++) {
                writesBefore[i] = Host.callCount(HOST_STORE_WRITES[i]);
            }
            Thread.sleep(2);  // a later time of receipt
            assertEquals("the same token again", token, d.e19e709(handle, APP, pairs));
            String secondTime = d.e643706(handle, APP, TIME_NAME);
            assertNotEquals(firstTime, secondTime);
            for (int i = 0; i < HOST_STORE_WRITES.length; i++) {
                assertEquals("host store " + HOST_STORE_WRITES[i] + " is given the token and the time", 2,
                        Host.callCount(HOST_STORE_WRITES[i]) - writesBefore[i]);
            }

            // The file that had lost the pair, alone: the other file and the host stores go.
            Path hostFile = Paths.get(System.getProperty("risk.host.store"));
            Files.move(hostFile, hostFile.resolveSibling("host-stores.moved"));
            Files.delete(data.resolve("databases/.android.db"));
            ChildJvm.Result child = ChildJvm.run(StoreReadChild.class, APP + "/" + TOKEN_NAME, APP + "/" + TIME_NAME);
            assertEquals(child.output, 0, child.exitCode);
            Map<String, String> values = StoreReadChild.values(child.output);
            assertEquals("the file's token", token, values.get(APP + "/" + TOKEN_NAME));
            assertEquals("the file's time", secondTime, values.get(APP + "/" + TIME_NAME));
        }
    }
}
