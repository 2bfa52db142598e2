package risk.jvm.console;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.io.IOException;
import java.io.InputStream;
import java.net.HttpURLConnection;
import java.net.URL;
import java.net.URLEncoder;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Map;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.Host;
import risk.jvm.Json;
import risk.jvm.Sdk;
import risk.jvm.SystemProperties;
import risk.jvm.token.TokenServer;

/**
 * The server's verdict on a device the real library talked to: a root finding from the start,
 * injected code that came later, the coverage of an Android 11 device, and the verdict API for
 * the server token and for a Local token of that device.
 */
public class VerdictTest {
    private static final String APP = "verdict-app";
    private static TokenServer server;
    private static long handle;
    private static String firstToken;
    private static String laterToken;
    private static String device;

    @BeforeClass
    public static void twoExchangesThroughTheLibrary() throws Exception {
        server = TokenServer.start();
        SystemProperties.set("ro.build.version.sdk", "30");
        handle = Sdk.handle();
        assertNotEquals(0, handle);
        d.e14f7fc(handle, APP, new String[] {"KEY_URL", server.baseUrl(), "KEY_MANAGER_ALGORITHM", "gm"});
        d.e9cb1c6(handle);
        d.e513ceb(8, 3, "su in /system/xbin");
        assertTrue("root finding delivered", awaitDelivery(8, 3));
        firstToken = d.e19e709(handle, APP, new String[] {});
        device = TokenServer.field(server.last(), "K58");
        assertNotNull(server.last(), device);
        d.e513ceb(5, 38, "library /data/local/tmp/libagent.so loaded from outside the system and the application");
        assertTrue("injection finding delivered", awaitDelivery(5, 38));
        laterToken = d.e19e709(handle, APP, new String[] {});
        assertNotEquals("the changed events made the library ask again", firstToken, laterToken);
    }

    @AfterClass
    public static void stopServer() {
        server.close();
    }

    private static boolean awaitDelivery(int type, int code) throws InterruptedException {
        long deadline = System.currentTimeMillis() + 10000;
        while (System.currentTimeMillis() < deadline) {
            for (Host.Call call : Host.calls("f4887c4")) {
                if (call.args[1].equals(type) && call.args[2].equals(code)) return true;
            }
            Thread.sleep(10);
        }
        return false;
    }

    /** {status, parsed JSON body} of a GET /api/verdict. */
    private static Object[] verdict(String token) throws IOException {
        URL url = new URL(server.baseUrl() + "/api/verdict?token=" + URLEncoder.encode(token, StandardCharsets.UTF_8));
        HttpURLConnection connection = (HttpURLConnection) url.openConnection();
        connection.setConnectTimeout(5000);
        connection.setReadTimeout(5000);
        try {
            int status = connection.getResponseCode();
            try (InputStream in = status >= 400 ? connection.getErrorStream() : connection.getInputStream()) {
                return new Object[] {status, Json.object(new String(in.readAllBytes(), StandardCharsets.UTF_8))};
            }
        } finally {
            connection.disconnect();
        }
    }

    @SuppressWarnings("unchecked")
    private static Map<String, Object> reason(Map<String, Object> verdict, long type, long code) {
        for (Object item : (List<Object>) verdict.get("reasons")) {
            Map<String, Object> reason = (Map<String, Object>) item;
            if (((Number) reason.get("type")).longValue() == type && ((Number) reason.get("code")).longValue() == code) return reason;
        }
        throw new AssertionError("no reason " + type + "/" + code + " in " + verdict);
    }

    @SuppressWarnings("unchecked")
    private static String coverage(Map<String, Object> verdict, String family) {
        for (Object item : (List<Object>) verdict.get("coverage")) {
            Map<String, Object> row = (Map<String, Object>) item;
            if (family.equals(row.get("family"))) return (String) row.get("status");
        }
        throw new AssertionError("no family " + family + " in " + verdict);
    }

    @SuppressWarnings("unchecked")
    private static Map<String, Object> ok(Object[] answer) {
        assertEquals(String.valueOf(answer[1]), 200, answer[0]);
        return (Map<String, Object>) answer[1];
    }

    @Test
    public void theServerTokenGetsTheDeviceItsVerdictAndItsReasons() throws Exception {
        Map<String, Object> verdict = ok(verdict(laterToken));
        assertEquals(device, verdict.get("device"));
        assertEquals("server", ((Map<?, ?>) verdict.get("token")).get("kind"));
        assertEquals("high", verdict.get("verdict"));
        assertEquals(30, ((Number) verdict.get("sdkLevel")).intValue());

        Map<String, Object> root = reason(verdict, 8, 3);
        assertEquals("medium", root.get("severity"));
        assertEquals("from the first exchange", false, root.get("later"));
        assertEquals(30, ((Number) root.get("weight")).intValue());
        Map<String, Object> injected = reason(verdict, 5, 38);
        assertEquals("high", injected.get("severity"));
        assertEquals("code was injected into the app at run time", injected.get("reason"));
        assertEquals("first seen in the second exchange", true, injected.get("later"));
        assertEquals("a later finding weighs double", 200, ((Number) injected.get("weight")).intValue());
        assertEquals(true, injected.get("decisive"));
        assertTrue(String.valueOf(injected.get("text")), String.valueOf(injected.get("text")).contains("libagent.so"));

        assertEquals("found", coverage(verdict, "root"));
        assertEquals("found", coverage(verdict, "hooks"));
        // On Android 11 the debugger watch cannot see other users' processes nor the port tables.
        assertNotEquals("clean", coverage(verdict, "debugger"));
    }

    @Test
    public void theFirstTokenNamesTheSameDevice() throws Exception {
        assertEquals(device, ok(verdict(firstToken)).get("device"));
    }

    @Test
    public void aLocalTokenOfTheDeviceGetsItsVerdictToo() throws Exception {
        String local = d.ee29318(handle, APP, new String[] {"KEY_MANAGER_ALGORITHM", "gm"});
        Map<String, Object> verdict = ok(verdict(local));
        assertEquals(device, verdict.get("device"));
        assertEquals("local", ((Map<?, ?>) verdict.get("token")).get("kind"));
        assertEquals("high", verdict.get("verdict"));
        reason(verdict, 5, 38);
        reason(verdict, 8, 3);
    }

    @Test
    public void forgedAndForeignTokensGetAClearError() throws Exception {
        String local = d.ee29318(handle, APP, new String[] {"KEY_MANAGER_ALGORITHM", "gm"});
        String[] fields = local.split("!", -1);
        fields[2] = new StringBuilder(fields[2]).reverse().toString();
        String forged = String.join("!", fields);
        String stranger = d.ee29318(handle, "stranger-app", new String[] {"KEY_MANAGER_ALGORITHM", "gm"});
        Object[][] cases = {
            {"T999-00ff00ff00ff00ff00ff00ff", 404, "not a token this server issued"},
            {forged, 403, "a forged Local token"},
            {stranger, 403, "which is no app of this server"},
            {"x!y", 400, "not a readable Local token"},
            {"", 400, "give the token"},
        };
        for (Object[] c : cases) {
            Object[] answer = verdict((String) c[0]);
            assertEquals(c[2] + ": " + answer[1], c[1], answer[0]);
            String error = String.valueOf(((Map<?, ?>) answer[1]).get("error"));
            assertTrue(c[2] + ": " + error, error.contains((String) c[2]));
        }
    }
}
