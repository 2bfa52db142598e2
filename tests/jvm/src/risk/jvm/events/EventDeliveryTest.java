package risk.jvm.events;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import android.content.Context;
import com.qv.mobile.risk.a.d;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import org.junit.Test;
import risk.jvm.Host;
import risk.jvm.RiskLog;
import risk.jvm.Sdk;

/**
 * Host events travel through the report queue into the event list and out to every app:
 * what was reported before delivery was switched on goes out then, later events as they come.
 * Type 2 is used by no environment check, so only this test's events have it. A failed
 * second creation in between must not take the events away from the first SDK.
 */
public class EventDeliveryTest {
    private static final long WAIT_MS = 10000;
    private static final List<String> APPS = Arrays.asList("appA", "appB");

    /** The deliveries of one event, as "appKey/type/code/text", in key order. */
    private static List<String> deliveries(int type, int code) {
        List<String> seen = new ArrayList<>();
        for (Host.Call call : Host.calls("f4887c4")) {
            if ((Integer) call.arg(1) == type && (Integer) call.arg(2) == code) {
                seen.add(call.arg(0) + "/" + type + "/" + code + "/" + call.arg(3));
            }
        }
        Collections.sort(seen);
        return seen;
    }

    private static List<String> toEveryApp(int type, int code, int times) {
        List<String> expected = new ArrayList<>();
        for (String app : APPS) {
            for (int i = 0; i < times; i++) {
                expected.add(app + "/" + type + "/" + code + "/");
            }
        }
        return expected;
    }

    private static void awaitDeliveries(int type, int code, int count) throws InterruptedException {
        long deadline = System.currentTimeMillis() + WAIT_MS;
        while (deliveries(type, code).size() < count && System.currentTimeMillis() < deadline) {
            Thread.sleep(10);
        }
    }

    private static void awaitMerges(int count) throws InterruptedException {
        long deadline = System.currentTimeMillis() + WAIT_MS;
        while (RiskLog.count('W', "event exist") < count && System.currentTimeMillis() < deadline) {
            Thread.sleep(10);
        }
    }

    @Test
    public void heldEventsGoOutAtSwitchOnAndLaterOnesAsTheyHappen() throws Exception {
        d.e513ceb(2, 11, "before the sdk exists");
        long handle = Sdk.handle();
        assertNotEquals(0, handle);
        for (String app : APPS) {
            d.e0ba741(handle, app);
        }

        d.e513ceb(2, 12, "held");
        d.e513ceb(1000, 12, null);
        d.e513ceb(2, 12, "held");
        awaitMerges(1);
        assertEquals("nothing goes out before the switch", 0, Host.callCount("f4887c4"));

        d.e9cb1c6(handle);
        awaitDeliveries(2, 12, 2);
        awaitDeliveries(1000, 12, 2);
        assertEquals(toEveryApp(2, 12, 1), deliveries(2, 12));
        assertEquals(toEveryApp(1000, 12, 1), deliveries(1000, 12));

        // A failed second creation leaves the events with the first SDK's list.
        assertEquals(0, d.e30eee1(new Context()));
        int merges = RiskLog.count('W', "event exist");
        d.e9cb1c6(handle);
        d.e513ceb(2, 12, "held");
        d.e513ceb(1000, 12, "the text is not passed on");
        awaitMerges(merges + 2);
        d.e513ceb(2, 13, "live");
        awaitDeliveries(2, 13, 2);
        awaitDeliveries(1000, 12, 4);

        assertEquals(toEveryApp(2, 13, 1), deliveries(2, 13));
        assertEquals("a host event goes out each time", toEveryApp(1000, 12, 2), deliveries(1000, 12));
        assertEquals("a delivered event is not sent again", toEveryApp(2, 12, 1), deliveries(2, 12));
        assertEquals("reported before the sdk existed", Collections.emptyList(), deliveries(2, 11));
        assertTrue(RiskLog.find('W', "event list").toString(), RiskLog.find('W', "event list").isEmpty());
    }
}
