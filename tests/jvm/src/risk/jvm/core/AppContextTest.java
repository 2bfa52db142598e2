package risk.jvm.core;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.AfterClass;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.Host;
import risk.jvm.Sdk;
import risk.jvm.SystemProperties;
import risk.jvm.token.TokenServer;

/** Application contexts, their options and the call parameters, seen through the natives. */
public class AppContextTest {
    private static final AtomicInteger apps = new AtomicInteger();
    private static TokenServer server;
    private static long handle;

    @BeforeClass
    public static void createSdk() throws Exception {
        server = TokenServer.start();
        SystemProperties.set("ro.build.version.sdk", "12");  // below the floor of 16
        Host.returns("fa04a0b", 4242);
        Host.returns("f54d3eb", "host-text");
        handle = Sdk.handle();
        assertNotEquals("SDK created", 0, handle);
    }

    @AfterClass
    public static void stopServer() throws Exception {
        server.close();
    }

    @Before
    public void setUp() {
        Host.reset();
        server.reset();
    }

    private static String newApp() {
        return "ctx-app-" + apps.incrementAndGet();
    }

    private static String[] serverPairs(String... more) {
        List<String> all = new ArrayList<>(List.of("KEY_URL", server.baseUrl()));
        all.addAll(List.of(more));
        return all.toArray(new String[0]);
    }

    private static String numberField(String json, String name) {
        Matcher matcher = Pattern.compile("\"" + Pattern.quote(name) + "\":(-?\\d+)").matcher(json);
        return matcher.find() ? matcher.group(1) : null;
    }

    @Test
    public void processFactsOfTheInitialisationGoIntoRequests() {
        d.e19e709(handle, newApp(), serverPairs());
        String record = server.last();
        assertEquals(record, "16", TokenServer.field(record, "api_level"));
        assertEquals(record, "4242", numberField(record, "host_number"));
        assertEquals(record, "host-text", TokenServer.field(record, "host_string"));
        assertEquals(record, "com.qv.risk.testapp", TokenServer.field(record, "package_name"));
        assertEquals(record, "3", numberField(record, "client_type"));
        assertEquals(record, "v7_6_3r_6b0034a9", TokenServer.field(record, "sdk_version"));
    }

    @Test
    public void optionsAreReplacedWholeAndTheCallsPairsWinOverThem() {
        String app = newApp();
        d.e14f7fc(handle, app, new String[] {"KEY_URL", server.baseUrl() + "/first/path", "channel", "one",
                "region", "north"});
        d.e14f7fc(handle, app, new String[] {"KEY_URL", server.baseUrl(), "channel", "two", "PRIVATE_NOTE", "p"});

        d.e19e709(handle, app, new String[] {"KEY_MANAGER_ALGORITHM", "legacy"});
        String record = server.last();
        assertEquals(record, "/udid/m1", TokenServer.field(record, "path"));
        assertEquals(record, "two", TokenServer.field(record, "user_channel"));
        assertNull("options of the first call are gone: " + record, TokenServer.field(record, "user_region"));
        for (String setting : new String[] {"user_KEY_URL", "user_PRIVATE_NOTE", "user_KEY_MANAGER_ALGORITHM"}) {
            assertFalse(setting + " in " + record, record.contains("\"" + setting + "\""));
        }

        d.e19e709(handle, app, new String[] {"channel", "pair", "PRIVATE_CLEAR_TOKEN", "true"});
        record = server.last();
        assertEquals(2, server.count());
        assertEquals(record, "pair", TokenServer.field(record, "user_channel"));

        // Without KEY_URL among the options the default address is used; nothing leaves the host.
        d.e14f7fc(handle, app, new String[] {"channel", "three"});
        Host.returns("fc7ec8a", null);
        int postsBefore = Host.callCount("fc7ec8a");
        d.e19e709(handle, app, new String[] {"PRIVATE_CLEAR_TOKEN", "true"});
        List<Host.Call> posts = Host.calls("fc7ec8a");
        assertEquals(postsBefore + 1, posts.size());
        String url = (String) posts.get(posts.size() - 1).arg(0);
        assertFalse(url, url.startsWith(server.baseUrl()));
        assertTrue(url, url.contains("/udid/m1?sign="));
    }

    @Test
    public void pairArraysKeepTheFirstOfAKeyAndSkipNullAndUnpairedElements() {
        String app = newApp();
        d.e14f7fc(handle, app, new String[] {"KEY_URL", server.baseUrl(),
                "dup", "first", "dup", "second", "nullValue", null, null, "orphanValue", "tail"});
        d.e19e709(handle, app, new String[] {"single"});
        String record = server.last();
        assertEquals(record, "first", TokenServer.field(record, "user_dup"));
        for (String absent : new String[] {"user_nullValue", "user_tail", "user_single", "user_orphanValue"}) {
            assertFalse(absent + " in " + record, record.contains("\"" + absent + "\""));
        }
    }

    @Test
    public void clearTokenFollowsTheBooleanRule() {
        String app = newApp();
        d.e19e709(handle, app, serverPairs());
        Object[][] cases = {
            {" TRUE ", true}, {"Clear", true}, {"\ttrue\r\n", true}, {"CLEAR", true},
            {"yes", false}, {"1", false}, {"", false}, {"tru e", false},
        };
        for (Object[] c : cases) {
            int before = server.count();
            d.e19e709(handle, app, serverPairs("PRIVATE_CLEAR_TOKEN", (String) c[0]));
            int expected = (Boolean) c[1] ? before + 1 : before;
            assertEquals("PRIVATE_CLEAR_TOKEN '" + c[0] + "'", expected, server.count());
        }
    }

    @Test
    public void concurrentFirstUseOfAKeyMakesOneContext() throws Exception {
        String app = newApp();
        server.behave("mode=delay&ms=600", 1);  // keeps the first request open while the other arrives
        CyclicBarrier start = new CyclicBarrier(2);
        String[] tokens = new String[2];
        Throwable[] failures = new Throwable[2];
        Thread[] threads = new Thread[2];
        for (int i = 0; i < 2; i++) {
            final int index = i;
            threads[i] = new Thread(() -> {
                try {
                    start.await();
                    tokens[index] = d.e19e709(handle, app, serverPairs());
                } catch (Throwable t) {
                    failures[index] = t;
                }
            });
            threads[i].start();
        }
        for (Thread thread : threads) {
            thread.join(20000);
            assertFalse("caller ended", thread.isAlive());
        }
        assertNull(failures[0]);
        assertNull(failures[1]);
        assertEquals("one context, so one request", 1, server.count());
        assertEquals(TokenServer.field(server.last(), "token"), tokens[0]);
        assertEquals(tokens[0], tokens[1]);
    }

    @Test
    public void appValuesArePrefixedWithTheAppKeyAndIsolated() {
        String k = newApp();
        String j = newApp();
        d.e2d0e2f(handle, k, "Scene", "checkout");
        assertEquals("checkout", d.ef13fa9(handle, k + ":Scene"));
        assertEquals("checkout", d.e643706(handle, k, "Scene"));
        assertEquals("", d.e643706(handle, j, "Scene"));
        assertEquals("", d.ef13fa9(handle, "Scene"));

        d.efa82dd(handle, j, "login");
        assertEquals("login", d.ef13fa9(handle, j + ":Scene"));
        assertEquals("checkout", d.e643706(handle, k, "Scene"));

        d.eda9fef(handle, k + ":Other", "through the sdk");
        assertEquals("through the sdk", d.e643706(handle, k, "Other"));
        d.e2d0e2f(handle, "", "Scene", "empty key");
        assertEquals("empty key", d.ef13fa9(handle, ":Scene"));
    }

    /** The app keys that host method "f4887c4" was given for the event, in call order. */
    private static List<String> receiversOf(int type, int code) {
        List<String> receivers = new ArrayList<>();
        for (Host.Call call : Host.calls("f4887c4")) {
            if ((Integer) call.arg(1) != type || (Integer) call.arg(2) != code) continue;
            assertEquals("the detail stays native", "", call.arg(3));
            receivers.add((String) call.arg(0));
        }
        return receivers;
    }

    @Test
    public void riskEventsReachEveryContextWithoutTheDetail() throws Exception {
        String first = newApp();
        String second = newApp();
        d.e0ba741(handle, first);
        d.e0ba741(handle, second);
        d.e9cb1c6(handle);
        d.e513ceb(7, 77, "detail kept native");
        // The flush of what the start-up checks found may come first: wait for this event itself.
        long deadline = System.currentTimeMillis() + 5000;
        List<String> reached = receiversOf(7, 77);
        while (!(reached.contains(first) && reached.contains(second)) && System.currentTimeMillis() < deadline) {
            Thread.sleep(10);
            reached = receiversOf(7, 77);
        }
        assertTrue(reached.toString(), reached.contains(first));
        assertTrue(reached.toString(), reached.contains(second));
        assertEquals("once per context: " + reached, reached.size(), new HashSet<>(reached).size());
    }
}
