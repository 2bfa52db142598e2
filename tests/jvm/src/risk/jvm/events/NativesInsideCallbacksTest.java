package risk.jvm.events;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import android.content.Context;
import com.qv.mobile.risk.a.d;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import org.junit.AfterClass;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.Host;
import risk.jvm.Sdk;
import risk.jvm.token.TokenServer;

/**
 * A host that calls the natives from inside its callbacks, as an app does that asks for a token
 * when it is told of a risk: every native returns within its bounds from "f4887c4" (event
 * delivery) and from "f0100aa" (a report's answer), and later events are still delivered.
 * Type 2 is used by no environment check, so only this test's events have it.
 */
public class NativesInsideCallbacksTest {
    private static final String APP = "inside-callbacks";
    private static final long BOUND_MS = 30000;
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

    @Before
    public void setUp() {
        Host.reset();
        d.e14f7fc(handle, APP, Sdk.pairs("KEY_URL", server.baseUrl(), "KEY_SITUATION_URL", server.baseUrl()));
        d.e9cb1c6(handle);
    }

    /** Calls every native but "e5ba099" and records each result by the native's name. */
    private static Map<String, Object> callTheNatives() {
        Map<String, Object> results = new ConcurrentHashMap<>();
        String[] pairs = Sdk.pairs("channel", "inside");
        results.put("ee29318", d.ee29318(handle, APP, pairs));
        results.put("e19e709", d.e19e709(handle, APP, Sdk.pairs("KEY_DELAY_MS_TIME", "5000")));
        results.put("e1fe8b6", d.e1fe8b6(handle, APP, pairs, "inside"));
        results.put("e0ba741", d.e0ba741(handle, APP));
        results.put("e3d202a", String.valueOf(d.e3d202a("ro.build.version.sdk")));
        d.e2d0e2f(handle, APP, "inside-name", "inside-value");
        results.put("e643706", d.e643706(handle, APP, "inside-name"));
        d.eda9fef(handle, "inside-sdk-name", "inside-sdk-value");
        results.put("ef13fa9", d.ef13fa9(handle, "inside-sdk-name"));
        d.efa82dd(handle, APP, "inside-scene");
        results.put("e922a9b", d.e922a9b(handle, APP, ""));
        results.put("ec77e8b", d.ec77e8b(0));
        d.e63ee40(0);
        d.e9cb1c6(handle);
        d.e14f7fc(handle, APP, Sdk.pairs("KEY_URL", server.baseUrl(), "KEY_SITUATION_URL", server.baseUrl()));
        d.e513ceb(2, 23, "reported inside");
        results.put("e30eee1", d.e30eee1(new Context()));
        return results;
    }

    private static void assertResults(Map<String, Object> results) throws Exception {
        String offline = (String) results.get("ee29318");
        assertTrue(offline, offline.contains("!" + APP + "!"));
        String decoded = TokenServer.decodeLocal(offline, APP);
        assertTrue(decoded, decoded.contains("\"K350\""));
        assertTrue("the event being delivered is in the history: " + decoded, decoded.contains("the event in delivery"));
        String token = (String) results.get("e19e709");
        assertFalse("a server token: " + token, token.isEmpty() || token.contains("!"));
        assertFalse("a snapshot", ((String) results.get("e1fe8b6")).isEmpty());
        assertEquals("inside-value", results.get("e643706"));
        assertEquals("inside-sdk-value", results.get("ef13fa9"));
        assertEquals(true, results.get("e922a9b"));
        assertEquals(0L, results.get("e30eee1"));
    }

    /** Waits (bounded) for a delivery of the event to the app. */
    private static boolean delivered(int type, int code) throws InterruptedException {
        long deadline = System.currentTimeMillis() + BOUND_MS;
        while (System.currentTimeMillis() < deadline) {
            for (Host.Call call : Host.calls("f4887c4")) {
                if (APP.equals(call.arg(0)) && (Integer) call.arg(1) == type && (Integer) call.arg(2) == code) {
                    return true;
                }
            }
            Thread.sleep(10);
        }
        return false;
    }

    @Test
    public void nativesCalledFromTheEventCallbackReturnAndLaterEventsStillGoOut() throws Exception {
        CountDownLatch done = new CountDownLatch(1);
        Map<String, Object> results = new ConcurrentHashMap<>();
        Host.answer("f4887c4", args -> {
            if (APP.equals(args[0]) && (Integer) args[1] == 2 && (Integer) args[2] == 21) {
                results.putAll(callTheNatives());
                done.countDown();
            }
            return null;
        });
        d.e513ceb(2, 21, "the event in delivery");
        assertTrue("the natives called from f4887c4 returned within " + BOUND_MS + " ms",
                done.await(BOUND_MS, TimeUnit.MILLISECONDS));
        assertResults(results);
        assertTrue("the event reported inside the callback is delivered", delivered(2, 23));
        d.e513ceb(2, 22, "after");
        assertTrue("a later event is delivered", delivered(2, 22));
    }

    /** The natives the guide allows inside a store callback, which runs with the store locked. */
    @Test
    public void nativesThatLeaveTheStoreAloneReturnFromAStoreCallback() throws Exception {
        CountDownLatch done = new CountDownLatch(1);
        AtomicBoolean first = new AtomicBoolean(true);
        Host.answer("faeaeb3", args -> {
            if (first.getAndSet(false)) {
                d.e3d202a("ro.build.version.sdk");
                d.e0ba741(handle, APP);
                d.e14f7fc(handle, APP, Sdk.pairs("KEY_URL", server.baseUrl(), "KEY_SITUATION_URL", server.baseUrl()));
                d.e922a9b(handle, APP, "text");
                d.ec77e8b(0);
                d.e9cb1c6(handle);
                d.e5ba099(handle, APP, Sdk.pairs(), 3600000);
                d.e513ceb(2, 25, "reported from a store callback");
                d.e63ee40(0);
                done.countDown();
            }
            return null;
        });
        Thread writer = new Thread(() -> d.e2d0e2f(handle, APP, "store-callback-name", "store-callback-value"));
        writer.setDaemon(true);
        writer.start();
        assertTrue("the natives called from faeaeb3 returned within " + BOUND_MS + " ms",
                done.await(BOUND_MS, TimeUnit.MILLISECONDS));
        writer.join(BOUND_MS);
        assertFalse("the store write ended", writer.isAlive());
        assertTrue("the event reported inside is delivered", delivered(2, 25));
    }

    @Test
    public void nativesCalledFromTheReportAnswerReturn() throws Exception {
        CountDownLatch done = new CountDownLatch(1);
        AtomicBoolean first = new AtomicBoolean(true);
        Map<String, Object> results = new ConcurrentHashMap<>();
        d.e513ceb(2, 24, "the event in delivery, reported before the report");
        assertTrue(delivered(2, 24));
        Host.answer("f0100aa", args -> {
            if (APP.equals(args[0]) && first.getAndSet(false)) {
                results.putAll(callTheNatives());
                d.e5ba099(handle, APP, Sdk.pairs(), 0);
                done.countDown();
            }
            return null;
        });
        d.e5ba099(handle, APP, Sdk.pairs(), 0);
        assertTrue("the natives called from f0100aa returned within " + BOUND_MS + " ms",
                done.await(BOUND_MS, TimeUnit.MILLISECONDS));
        assertResults(results);
        assertTrue("the report scheduled inside the answer is sent", Host.awaitCalls("f0100aa", 2, BOUND_MS));
    }
}
