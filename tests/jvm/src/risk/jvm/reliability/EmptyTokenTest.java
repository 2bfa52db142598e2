package risk.jvm.reliability;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import org.junit.Test;
import risk.jvm.Sdk;
import risk.jvm.token.TokenServer;

/**
 * A reply whose token is empty, or begins with a NUL byte (which ends a C string), is a failed
 * exchange: code -1007, a Local token for the caller, and the stored token kept.
 */
public class EmptyTokenTest {
    private static final String STORED_TOKEN = "e150beba69983d909657d9003c0a4378";

    @Test
    public void emptyTokenFailsAndKeepsTheStoredOne() throws Exception {
        try (TokenServer server = TokenServer.start()) {
            long handle = Sdk.handle();
            String app = "empty-token-app";
            String first = d.e19e709(handle, app, Sdk.pairs("KEY_URL", server.baseUrl()));
            assertFalse(first, first.isEmpty() || first.contains("!"));

            for (String mode : new String[] {"empty_token", "nul_token"}) {
                server.behave("mode=" + mode, 1);
                String failed = d.e19e709(handle, app,
                        Sdk.pairs("KEY_URL", server.baseUrl(), "PRIVATE_CLEAR_TOKEN", "true"));
                assertTrue(mode + " gave " + failed, failed.endsWith("!!-1007"));
                assertEquals(mode, -1007, d.e0ba741(handle, app));
                assertEquals(mode + ": the stored token is kept", first, d.e643706(handle, app, STORED_TOKEN));
            }
            assertEquals(3, server.count());
            // With no new event the next call serves the stored token without asking.
            assertEquals(first, d.e19e709(handle, app, Sdk.pairs("KEY_URL", server.baseUrl())));
            assertEquals(3, server.count());
        }
    }
}
