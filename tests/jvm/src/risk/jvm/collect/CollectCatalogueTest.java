package risk.jvm.collect;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.net.NetworkInterface;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.Host;
import risk.jvm.Sdk;
import risk.jvm.SystemProperties;
import risk.jvm.token.TokenServer;

/**
 * One collect through the token native with every host callback answering: the request that
 * reaches the server carries the keys of every action, by the output rules.
 */
public class CollectCatalogueTest {
    /** Host methods whose answer is a JSON object that the library merges. */
    private static final List<String> OBJECT_METHODS = Arrays.asList(
            "f13a96a", "f1578e2", "f50e08d", "fa507ea", "f55da6d", "fc801c1", "fd1ba48", "f9eb9cf",
            "f83f456", "f905e9d", "f6e60da", "f525577", "f723eb4", "f9c88c1", "f8ee83d", "ff0ff68",
            "fb58283", "fc98f3d", "f822f4e", "fb1b846");

    /** Host methods whose text lands under one key: method, key. */
    private static final String[][] TEXT_METHODS = {
        {"f7188e1", "K328"}, {"f43b146", "K252"}, {"f2cd759", "K71"}, {"f4770a0", "K77"},
        {"f7404f8", "K100"}, {"f562b64", "K120-md5"}, {"f0ea7a1", "K6"}, {"f47add0", "K7"},
        {"fe53547", "K1"}, {"f664d69", "K333"}, {"fef56a0", "K56"},
    };

    private static final long ALL_IDENTIFIERS = 1 | 2 | 4 | 8 | 16 | 32 | 64;

    private static TokenServer server;
    private static String record;

    @BeforeClass
    public static void collectOnce() throws Exception {
        server = TokenServer.start();
        Host.reset();
        for (String method : OBJECT_METHODS) {
            Host.returns(method, "{\"J_" + method + "\":\"v-" + method + "\",\"N_" + method + "\":7}");
        }
        for (String[] text : TEXT_METHODS) {
            Host.returns(text[0], "t-" + text[0]);
        }
        Host.returns("fd7fd33", "null");  // proxy verdict: a "null" answer
        Host.returns("f4bb4fd", "");      // VPN verdict: an empty answer
        // gpu_info runs before gps_location: the later one keeps the shared key.
        Host.returns("f525577", "{\"J_f525577\":\"v-f525577\",\"shared\":\"gpu\"}");
        Host.returns("fb1b846", "{\"J_fb1b846\":\"v-fb1b846\",\"shared\":\"gps\"}");
        Host.returns("f8ee83d", "{\"J_f8ee83d\":\"v-f8ee83d\",\"K300\":\"from-host\"}");
        SystemProperties.set("ro.product.model", "Pixel 5");
        d.e63ee40(ALL_IDENTIFIERS);

        long handle = Sdk.handle();
        assertNotEquals("SDK created", 0, handle);
        d.e513ceb(1, 17, "tracer probe");
        d.e513ceb(5, 38, "injected code");
        d.e513ceb(1000, 3, "remote assistance");
        // Events reach the list on the queue's thread; ask again until they show (bounded).
        for (int attempt = 0; attempt < 50; attempt++) {
            d.e19e709(handle, "collect-app", new String[] {"KEY_URL", server.baseUrl(), "channel", "store",
                "PRIVATE_CLEAR_TOKEN", "clear", "PRIVATE_COLLECT_TIMEOUT", "5000"});
            record = server.last();
            if (field("K139") != null && field("K3211") != null && field("K142") != null) {
                break;
            }
            Thread.sleep(100);
        }
    }

    @AfterClass
    public static void stopServer() throws Exception {
        d.e63ee40(0);
        server.close();
    }

    private static String field(String name) {
        return TokenServer.field(record, name);
    }

    @Test
    public void everyHostAnswerLandsByTheOutputRules() {
        for (String method : OBJECT_METHODS) {
            if (!method.equals("f525577") && !method.equals("fb1b846") && !method.equals("f8ee83d")) {
                assertEquals(method, "v-" + method, field("J_" + method));
            }
            assertNull("number member of " + method, field("N_" + method));
        }
        for (String[] text : TEXT_METHODS) {
            assertEquals(text[0], "t-" + text[0], field(text[1]));
        }
        assertNull("a \"null\" answer writes nothing", field("K70"));
        assertNull("an empty answer writes nothing", field("K72"));
        assertEquals("the later action wins", "gps", field("shared"));
        assertNotEquals("from-host", field("K300"));
        assertTrue(field("K300"), field("K300").matches("\\d+"));
        // Collect writes K450 even when empty; the payload leaves out empty entries.
        assertNull("no action was late", field("K450"));
        assertEquals("store", field("user_channel"));
        assertNull(field("user_KEY_URL"));
    }

    @Test
    public void everyActionOfTheLibraryWrites() throws Exception {
        String[] keys = {
            "K0000", "K8", "K58", "K200", "K202", "K205", "K30", "K60", "K69", "K290", "K292", "K293",
            "K1111", "K303", "K142", "K139", "K350", "K133", "K3211", "K3211-s",
        };
        for (String key : keys) {
            assertNotNull(key + " in " + record, field(key));
        }
        assertEquals(Long.toString(ALL_IDENTIFIERS), field("K0000"));
        assertEquals("v7_6_3r_6b0034a9", field("K8"));
        assertTrue(field("K58"), field("K58").matches("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
        assertEquals("Pixel 5", field("K1111"));
        assertEquals("remote assistance", field("K3211-s"));
        assertEquals(System.getProperty("os.version"), field("K292"));
        if (javaSeesAHardwareAddress()) {
            assertNotNull("interface addresses", field("K76"));
        }
    }

    /** An independent look at the interfaces: one that is not loopback and has an address. */
    private static boolean javaSeesAHardwareAddress() throws Exception {
        for (NetworkInterface network : Collections.list(NetworkInterface.getNetworkInterfaces())) {
            byte[] address = network.getHardwareAddress();
            if (!network.isLoopback() && address != null && address.length == 6) {
                return true;
            }
        }
        return false;
    }
}
