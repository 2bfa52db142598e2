package risk.jvm.token;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.AfterClass;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.Host;
import risk.jvm.Http;
import risk.jvm.RiskLog;
import risk.jvm.Sdk;

/** Token exchanges with the reference server over HTTP, for one cipher scheme (see subclasses). */
public abstract class TokenExchangeChecks {
    static final String INSTALLATION_ID = "23cc1e124d85f44833fc3ecd256ae856";
    static final String STORED_TOKEN = "e150beba69983d909657d9003c0a4378";
    private static final AtomicInteger apps = new AtomicInteger();

    static TokenServer server;
    long handle;

    /** The "KEY_MANAGER_ALGORITHM" value of the scheme under test. */
    abstract String algorithm();

    /** What precedes the code in a Local token of the scheme: "!!" for legacy, "!gm!" for GuoMi. */
    String codeSeparator() {
        return algorithm().equals("gm") ? "!gm!" : "!!";
    }

    @BeforeClass
    public static void startServer() throws Exception {
        server = TokenServer.start();
    }

    @AfterClass
    public static void stopServer() throws Exception {
        server.close();
    }

    @Before
    public void setUp() {
        Host.reset();
        server.reset();
        handle = Sdk.handle();
        assertNotEquals("SDK created", 0, handle);
    }

    String newApp() {
        return "app-" + algorithm() + "-" + apps.incrementAndGet();
    }

    /** The server and the scheme, with more pairs written over them. */
    String[] pairs(String... more) {
        Map<String, String> all = new LinkedHashMap<>();
        all.put("KEY_URL", server.baseUrl());
        all.put("KEY_MANAGER_ALGORITHM", algorithm());
        for (int i = 0; i + 1 < more.length; i += 2) {
            all.put(more[i], more[i + 1]);
        }
        List<String> flat = new ArrayList<>();
        all.forEach((key, value) -> {
            flat.add(key);
            flat.add(value);
        });
        return flat.toArray(new String[0]);
    }

    @Test
    public void serverTokenIsCachedAndTheServerSawTheDevice() {
        String app = newApp();
        String token = d.e19e709(handle, app, pairs("channel", "store"));
        String record = server.last();
        assertEquals(record, TokenServer.field(record, "token"), token);
        assertEquals(token, d.e643706(handle, app, STORED_TOKEN));
        assertEquals("/udid/m1", TokenServer.field(record, "path"));
        assertEquals(algorithm(), TokenServer.field(record, "alg"));
        assertTrue(record, record.contains("\"signValid\":true"));
        assertEquals(app, TokenServer.field(record, "app_key"));
        assertEquals("v7_6_3r_6b0034a9", TokenServer.field(record, "sdk_version"));
        assertEquals("com.qv.risk.testapp", TokenServer.field(record, "package_name"));
        assertEquals("store", TokenServer.field(record, "user_channel"));
        assertNotNull(record, TokenServer.field(record, "K451"));
        assertNotNull(record, TokenServer.field(record, "K452"));
        assertFalse("no previous token yet", record.contains("previous_token"));

        assertEquals(token, d.e19e709(handle, app, pairs()));
        assertEquals("no second request", 1, server.count());
    }

    @Test
    public void clearTokenAsksAgainAndSendsThePreviousToken() {
        String app = newApp();
        String first = d.e19e709(handle, app, pairs());
        int forced = RiskLog.count('W', "PRIVATE_CLEAR_TOKEN set to force refresh token from server");
        String second = d.e19e709(handle, app, pairs("PRIVATE_CLEAR_TOKEN", "clear"));
        assertNotEquals(first, second);
        assertEquals(2, server.count());
        assertEquals(first, TokenServer.field(server.last(), "previous_token"));
        assertEquals(forced + 1, RiskLog.count('W', "PRIVATE_CLEAR_TOKEN set to force refresh token from server"));
    }

    @Test
    public void keyUrlWithAPathIsUsedAsGiven() {
        String app = newApp();
        String token = d.e19e709(handle, app, pairs("KEY_URL", server.baseUrl() + "/gateway/token"));
        assertEquals("/gateway/token", TokenServer.field(server.last(), "path"));
        assertEquals(TokenServer.field(server.last(), "token"), token);
    }

    @Test
    public void everyMisbehaviourEndsInItsCodeAndALocalToken() {
        Object[][] cases = {
            {"mode=status&status=-10006", -1008},
            {"mode=status&status=-10001", -1006},
            {"mode=type1001", -1006},
            {"mode=empty_payload", -1006},
            {"mode=garbage", -1002},
            {"mode=truncated", -1003},
            {"mode=close", -1001},
            {"mode=bad_sign", -1002},
        };
        for (Object[] c : cases) {
            String app = newApp();
            // From now on, as the host's HTTP client may send a POST again after a dropped connection.
            server.behave((String) c[0], -1);
            int failures = RiskLog.count('W', "fai to get token from server");
            String token = d.e19e709(handle, app, pairs());
            int code = (Integer) c[1];
            assertTrue(c[0] + ": " + token, token.endsWith(codeSeparator() + code));
            assertEquals((String) c[0], code, d.e0ba741(handle, app));
            assertEquals((String) c[0], failures + 1, RiskLog.count('W', "fai to get token from server"));
            assertEquals(6, token.split("!", -1).length);
            assertFalse(token, token.matches(".*[+/=].*"));
            server.reset();
        }
        // Nobody listening: the host gives no reply.
        String token = d.e19e709(handle, newApp(), pairs("KEY_URL", "http://127.0.0.1:1"));
        assertTrue(token, token.endsWith(codeSeparator() + "-1001"));
        assertEquals(1, RiskLog.count('W', "Risk Server Response: fail -1001 for http://127.0.0.1:1/udid/m1"));
    }

    @Test
    public void errorStatusWithAReadableBodyStillGivesAToken() {
        server.behave("mode=http_error", 1);
        String token = d.e19e709(handle, newApp(), pairs());
        assertEquals(TokenServer.field(server.last(), "token"), token);
    }

    @Test
    public void replyWithoutAStatusObjectIsStillReadFromItsBody() {
        Host.answer("fc7ec8a", args -> new Object[] {null, Http.post((String) args[0], (byte[]) args[1])[1]});
        String token = d.e19e709(handle, newApp(), pairs());
        assertEquals(TokenServer.field(server.last(), "token"), token);
    }

    @Test
    public void serverInstallationIdReplacesTheStoredOneOnlyWhenNotEmpty() {
        String app = newApp();
        String[] clear = pairs("PRIVATE_CLEAR_TOKEN", "true");
        server.behave("mode=ok&installId=server-id-" + algorithm(), 1);
        d.e19e709(handle, app, clear);
        assertEquals("server-id-" + algorithm(), d.ef13fa9(handle, INSTALLATION_ID));
        server.behave("mode=ok&installId=", 1);
        String token = d.e19e709(handle, app, clear);
        assertFalse(token.contains("!"));
        assertEquals("server-id-" + algorithm(), d.ef13fa9(handle, INSTALLATION_ID));
    }

    @Test
    public void offlineTokenIsLocalAndTheServerCanReadIt() throws Exception {
        String app = newApp();
        String serverToken = d.e19e709(handle, app, pairs());
        String local = d.ee29318(handle, app, new String[] {"KEY_MANAGER_ALGORITHM", algorithm(), "channel", "offline"});
        assertEquals("no request for the offline token", 1, server.count());
        assertNotEquals(serverToken, local);
        for (String unsafe : new String[] {"+", "/", "="}) {
            assertFalse(local, local.contains(unsafe));
        }
        String[] fields = local.split("!", -1);
        assertEquals(6, fields.length);
        assertEquals(app, fields[1]);
        assertEquals(algorithm().equals("gm") ? "gm" : "", fields[4]);

        String decoded = TokenServer.decodeLocal(local, app);
        assertTrue(decoded, decoded.contains("\"signValid\":true"));
        assertEquals(decoded, "offline", TokenServer.field(decoded, "user_channel"));
        assertEquals(decoded, app, TokenServer.field(decoded, "app_key"));
        assertFalse("no request times in an offline token", decoded.contains("\"K451\""));
    }
}
