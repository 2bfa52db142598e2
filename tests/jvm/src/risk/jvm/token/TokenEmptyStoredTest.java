package risk.jvm.token;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;

import com.qv.mobile.risk.a.d;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.Sdk;

/**
 * The host removes the stored token through "e2d0e2f" while its time stays: an empty token is
 * no token, whatever its time, so it is neither returned nor named as the previous token; the
 * token received in this process is.
 */
public class TokenEmptyStoredTest {
    private static final String TOKEN_NAME = "e150beba69983d909657d9003c0a4378";
    private static final String TIME_NAME = "eca0f8197edb14b1f0054232fe919e5c";
    private static TokenServer server;
    private static long handle;

    @BeforeClass
    public static void startServer() throws Exception {
        server = TokenServer.start();
        handle = Sdk.handle();
        assertNotEquals(0, handle);
    }

    @AfterClass
    public static void stopServer() throws Exception {
        server.close();
    }

    @Test
    public void anEmptyStoredTokenWithAUsableTimeIsNeverReturnedNorSent() {
        String app = "empty-stored";
        String[] pairs = Sdk.pairs("KEY_URL", server.baseUrl());
        String issued = d.e19e709(handle, app, pairs);
        assertFalse(issued, issued.isEmpty() || issued.contains("!"));
        String time = d.e643706(handle, app, TIME_NAME);

        for (String storedTime : new String[] {time, String.valueOf(Long.parseLong(time) + 60000)}) {
            d.e2d0e2f(handle, app, TOKEN_NAME, "");
            d.e2d0e2f(handle, app, TIME_NAME, storedTime);
            assertEquals("", d.e643706(handle, app, TOKEN_NAME));
            assertEquals("stored time " + storedTime, issued, d.e19e709(handle, app, pairs));
            assertEquals(1, server.count());
        }

        String refreshed = d.e19e709(handle, app, Sdk.pairs("KEY_URL", server.baseUrl(), "PRIVATE_CLEAR_TOKEN", "true"));
        assertEquals(2, server.count());
        assertEquals("the request names the token of this process", issued,
                TokenServer.field(server.last(), "previous_token"));
        assertEquals(TokenServer.field(server.last(), "token"), refreshed);
    }
}
