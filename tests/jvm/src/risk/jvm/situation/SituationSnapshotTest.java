package risk.jvm.situation;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.util.Arrays;
import java.util.Base64;
import java.util.HashSet;
import java.util.Map;
import java.util.Set;
import javax.crypto.Cipher;
import javax.crypto.spec.SecretKeySpec;
import org.junit.AfterClass;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.Host;
import risk.jvm.Json;
import risk.jvm.Sdk;
import risk.jvm.SystemProperties;
import risk.jvm.token.TokenServer;

/** The sealed situation snapshot of "e1fe8b6", opened with the JDK's own MD5 and AES. */
public class SituationSnapshotTest {
    /** The members a snapshot may hold besides "user_" ones and risk codes. */
    private static final Set<String> TABLE = new HashSet<>(Arrays.asList(
            "devTag", "timestamp", "K3000", "K3002", "os_type", "K56", "K77", "K13", "K70", "K72", "K18",
            "K19", "K137", "K8", "K100", "K139", "K320", "K321", "K3211", "K3211-s", "K322", "K323", "K324",
            "K325", "K326", "K327", "K328", "K329", "K350", "K340"));
    private static final Set<String> RISK_CODES = new HashSet<>(Arrays.asList(
            "K130", "K131", "K132", "K133", "K134", "K135", "K136", "K240"));

    private static TokenServer server;

    @BeforeClass
    public static void startServer() throws Exception {
        server = TokenServer.start();
        Sdk.handle();
    }

    @AfterClass
    public static void stopServer() {
        server.close();
    }

    @Before
    public void freshHost() {
        Host.reset();
        server.reset();
    }

    /** The snapshot's JSON: key = the ASCII of md5hex(appKey + text + appKey), AES-256-ECB, PKCS#7. */
    static String open(String sealed, String appKey, String text) throws Exception {
        byte[] digest = MessageDigest.getInstance("MD5").digest((appKey + text + appKey).getBytes(StandardCharsets.UTF_8));
        StringBuilder hex = new StringBuilder();
        for (byte b : digest) {
            hex.append(String.format("%02x", b & 0xff));
        }
        Cipher aes = Cipher.getInstance("AES/ECB/PKCS5Padding");
        aes.init(Cipher.DECRYPT_MODE, new SecretKeySpec(hex.toString().getBytes(StandardCharsets.US_ASCII), "AES"));
        return new String(aes.doFinal(Base64.getDecoder().decode(sealed)), StandardCharsets.UTF_8);
    }

    private static void assertOnlyTableMembers(Map<String, Object> snapshot) {
        for (Map.Entry<String, Object> member : snapshot.entrySet()) {
            String key = member.getKey();
            assertTrue(key, TABLE.contains(key) || RISK_CODES.contains(key) || key.startsWith("user_"));
            assertTrue(key + " is a string", member.getValue() instanceof String);
        }
    }

    @Test
    public void snapshotWithAUsableTokenHoldsTheTable() throws Exception {
        String app = "snapshot-app";
        String token = d.e19e709(Sdk.handle(), app, new String[] {"KEY_URL", server.baseUrl()});
        assertFalse(token, token.contains("!"));
        d.e14f7fc(Sdk.handle(), app, new String[] {"KEY_URL", server.baseUrl(), "channel", "options"});
        d.efa82dd(Sdk.handle(), app, "checkout");
        SystemProperties.set("ro.product.model", "Pixel 7");
        SystemProperties.set("ro.debuggable", "1");
        Host.returns("fee4375", "brand/product:13");
        Host.returns("fd7fd33", "null");
        Host.returns("fbabaa8", "0");
        Host.returns("fc98f3d", "{\"fromObject\": 1}");
        int posts = server.count();

        long before = System.currentTimeMillis();
        String sealed = d.e1fe8b6(Sdk.handle(), app, new String[] {"channel", "pairs", "order", "42"}, "the host's text");
        long after = System.currentTimeMillis();
        Map<String, Object> snapshot = Json.object(open(sealed, app, "the host's text"));

        assertOnlyTableMembers(snapshot);
        assertEquals(token, snapshot.get("devTag"));
        long timestamp = Long.parseLong((String) snapshot.get("timestamp"));
        assertTrue(timestamp >= before && timestamp <= after);
        assertEquals("checkout", snapshot.get("K3000"));
        assertEquals("pairs", snapshot.get("user_channel"));
        assertEquals("42", snapshot.get("user_order"));
        assertEquals("", snapshot.get("K3002"));
        assertEquals("0", snapshot.get("os_type"));
        assertEquals("brand/product:13", snapshot.get("K13"));
        assertEquals("Pixel 7", snapshot.get("K18"));
        assertEquals("1", snapshot.get("K137"));
        assertEquals("v7_6_3r_6b0034a9", snapshot.get("K8"));
        assertEquals("true", snapshot.get("K322"));
        assertFalse(snapshot.containsKey("K70"));
        assertEquals("no request for a snapshot", posts, server.count());
    }

    @Test
    public void snapshotWithoutAServerTokenNeverAsksTheHangingServer() throws Exception {
        String app = "offline-snapshot-app";
        d.e14f7fc(Sdk.handle(), app, new String[] {"KEY_URL", server.baseUrl(), "KEY_SITUATION_URL", server.baseUrl()});
        server.behave("mode=delay&ms=60000", -1);
        String sealed = d.e1fe8b6(Sdk.handle(), app, new String[] {}, "");
        Map<String, Object> snapshot = Json.object(open(sealed, app, ""));
        assertOnlyTableMembers(snapshot);
        String local = (String) snapshot.get("devTag");
        assertTrue(local, local.contains("!" + app + "!"));
        String decoded = TokenServer.decodeLocal(local, app);
        assertTrue(decoded, decoded.contains("\"signValid\":true"));
        assertEquals("the server saw no request", 0, server.count());
        assertEquals(0, Host.callCount("fc7ec8a"));
        assertFalse("a wrong text does not open it", openQuietly(sealed, app, "other text"));
    }

    private static boolean openQuietly(String sealed, String appKey, String text) {
        try {
            return open(sealed, appKey, text).startsWith("{");
        } catch (Exception e) {
            return false;
        }
    }
}
