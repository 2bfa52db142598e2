package risk.jvm.console;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.io.IOException;
import java.net.URLEncoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.Host;
import risk.jvm.Sdk;
import risk.jvm.SystemProperties;
import risk.jvm.token.TokenServer;

/**
 * The console's view of a device that the real library talked to: every key the library wrote
 * has a name in the catalogue, and its events and reports show with their meanings.
 */
public class ConsoleDeviceTest {
    private static final String APP = "console-app";
    private static TokenServer server;
    private static String token;
    private static String device;

    @BeforeClass
    public static void collectThroughTheLibrary() throws Exception {
        server = TokenServer.start();
        setEveryPropertyTheLibraryReads();
        long handle = Sdk.handle();
        assertNotEquals(0, handle);
        // Every privacy bit and an answer from every text callback: as many keys as the library can write.
        d.e63ee40(-1L);
        for (String method : Host.TEXT_METHODS) {
            Host.returns(method, "host-" + method);
        }
        d.e14f7fc(handle, APP, new String[] {"KEY_URL", server.baseUrl(), "KEY_MANAGER_ALGORITHM", "gm"});
        d.e9cb1c6(handle);
        d.e513ceb(1000, 3, "checkout opened");
        d.e513ceb(8, 3, "su in /system/xbin");
        // Delivered means recorded: the fingerprint then carries both events. The checks' own
        // findings are delivered too, so wait for these two.
        assertTrue("both events delivered", awaitDelivery(1000, 3) && awaitDelivery(8, 3));
        token = d.e19e709(handle, APP, new String[] {"channel", "console"});
        assertTrue(token, !token.contains("!"));
        device = TokenServer.field(server.last(), "K58");
        assertNotNull(server.last(), device);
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

    // The reads the C++ tests check the library against, each given a value; API level 28 reads all.
    private static void setEveryPropertyTheLibraryReads() throws IOException {
        Path reads = Paths.get(System.getenv("RISK_SOURCE_DIR"), "collect/tests/data/native_properties.reads");
        for (String line : Files.readAllLines(reads)) {
            String[] fields = line.split(" ");
            if (!line.startsWith("#") && fields.length == 4) {
                SystemProperties.set(fields[2], "value of " + fields[2]);
            }
        }
        SystemProperties.set("ro.build.version.sdk", "28");
    }

    @AfterClass
    public static void stopServer() {
        server.close();
    }

    private static String deviceJson() {
        return server.console("device?id=" + URLEncoder.encode(device, StandardCharsets.UTF_8));
    }

    /** The JSON object of the fingerprint row of key, compact as the server writes it. */
    private static String row(String json, String key) {
        Matcher matcher = Pattern.compile("\\{\"key\":\"" + Pattern.quote(key) + "\",(?:[^{}\"]++|\"(?:[^\"\\\\]++|\\\\.)*+\")*+\\}")
                .matcher(json);
        assertTrue("no row " + key + " in " + json, matcher.find());
        return matcher.group();
    }

    @Test
    public void everyKeyTheLibraryWroteIsInTheCatalogue() {
        String json = deviceJson();
        assertTrue(json, json.contains("\"unknownKeys\":[]"));
        int keys = json.split("\"known\":true").length - 1;
        assertTrue("a full fingerprint: " + keys + " keys", keys > 200);
    }

    @Test
    public void deviceShowsItsKeysByNameWithTheGatedOnesMarked() {
        String json = deviceJson();
        assertTrue(row(json, "K58"), row(json, "K58").contains("\"name\":\"installation identifier\""));
        assertTrue(row(json, "K100"), row(json, "K100").contains("\"value\":\"host-f7404f8\""));
        assertTrue(row(json, "user_channel"), row(json, "user_channel").contains("\"name\":\"call parameter channel\""));
        String androidId = row(json, "K56");
        assertTrue(androidId, androidId.contains("\"name\":\"Android ID\"") && androidId.contains("\"privacyBit\":64"));
        assertTrue(row(json, "K136"), row(json, "K136").contains("\"value\":\"11\""));
        assertTrue(json, json.contains("\"token\":\"" + token + "\""));
        String overview = server.console("overview");
        assertTrue(overview, overview.contains("{\"key\":\"K136\",\"name\":\"risk code: rooted\",\"devices\":1}"));
    }

    @Test
    public void eventsShowTheirTypeMeaningAndText() {
        String json = deviceJson();
        assertTrue(json, json.contains("\"type\":1000,\"typeName\":\"EVENT_HOST\",\"code\":3,\"meaning\":\"the host reports a text\""));
        assertTrue(json, json.contains("\"msg\":\"checkout opened\""));
        assertTrue(json, json.contains("\"type\":8,\"typeName\":\"EVENT_ROOT\",\"code\":3,"
                + "\"meaning\":\"a superuser binary or superuser package is present\""));
    }

    @Test
    public void reportCarryingTheDevicesTokenIsListedWithTheDevice() throws Exception {
        String answer = server.sendSituation(APP, "gm", "{\"devTag\": \"" + token + "\", \"scene\": \"checkout\", \"os_type\": \"0\"}");
        assertEquals("{\"status\":0,\"members\":3,\"device\":\"" + device + "\"}", answer);
        String orphan = server.sendSituation(APP, "legacy", "{\"devTag\": \"T-unknown\"}");
        assertEquals("{\"status\":0,\"members\":1}", orphan);
        String json = deviceJson();
        assertTrue(json, json.contains("{\"key\":\"scene\",\"value\":\"checkout\",\"known\":true,\"name\":\"scene\""));
        assertTrue(server.console("unattributed"), server.console("unattributed").contains("\"devTag\":\"T-unknown\""));
    }
}
