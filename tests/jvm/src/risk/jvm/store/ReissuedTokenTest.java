package risk.jvm.store;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;

import com.qv.mobile.risk.a.d;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.concurrent.atomic.AtomicReference;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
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
    private static final Pattern VALUE_LINE = Pattern.compile("^VALUE \\S+?/(\\S+)=([0-9a-f]*)$", Pattern.MULTILINE);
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
            Matcher line = VALUE_LINE.matcher(child.output);
            String readToken = null;
            String readTime = null;
            while (line.find()) {
                String value = new String(fromHex(line.group(2)), StandardCharsets.UTF_8);
                if (line.group(1).equals(TOKEN_NAME)) {
                    readToken = value;
                } else {
                    readTime = value;
                }
            }
            assertEquals("the file's token", token, readToken);
            assertEquals("the file's time", secondTime, readTime);
        }
    }

    private static byte[] fromHex(String hex) {
        byte[] bytes = new byte[hex.length() / 2];
        for (int i = 0; i < bytes.length; i++) {
            bytes[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        }
        return bytes;
    }
}
