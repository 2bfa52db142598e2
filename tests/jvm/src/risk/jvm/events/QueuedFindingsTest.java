package risk.jvm.events;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import org.junit.Test;
import risk.jvm.Host;
import risk.jvm.Sdk;

/**
 * While the host holds a delivery, findings wait in the report queue; a host that then sends
 * many type-1000 events with ever new texts must not push them out, since the list would merge
 * those host events into one anyway. Type 2 is used by no environment check, so its events
 * stand for the findings here.
 */
public class QueuedFindingsTest {
    private static final long BOUND_MS = 30000;
    private static final int FINDINGS = 10;
    private static final int HOST_EVENTS = 200;

    private static List<Integer> deliveredCodes(int type) {
        List<Integer> codes = new ArrayList<>();
        for (Host.Call call : Host.calls("f4887c4")) {
            if ((Integer) call.arg(1) == type) {
                codes.add((Integer) call.arg(2));
            }
        }
        return codes;
    }

    @Test
    public void hostEventsWithNewTextsDoNotPushQueuedFindingsOut() throws Exception {
        long handle = Sdk.handle();
        assertNotEquals(0, handle);
        d.e0ba741(handle, "findings-app");
        CountDownLatch held = new CountDownLatch(1);
        CountDownLatch gate = new CountDownLatch(1);
        Host.answer("f4887c4", args -> {
            if ((Integer) args[1] == 2 && (Integer) args[2] == 1) {
                held.countDown();
                gate.await(BOUND_MS, TimeUnit.MILLISECONDS);
            }
            return null;
        });
        d.e9cb1c6(handle);
        d.e513ceb(2, 1, "the host holds this delivery");
        assertTrue(held.await(BOUND_MS, TimeUnit.MILLISECONDS));

        for (int i = 0; i < FINDINGS; i++) {
            d.e513ceb(2, 10 + i, "finding " + i);
        }
        for (int i = 0; i < HOST_EVENTS; i++) {
            d.e513ceb(1000, 7, "host text " + i);
        }
        gate.countDown();

        List<Integer> expected = new ArrayList<>();
        for (int i = 0; i < FINDINGS; i++) {
            expected.add(10 + i);
        }
        long deadline = System.currentTimeMillis() + BOUND_MS;
        while (!deliveredCodes(2).containsAll(expected) && System.currentTimeMillis() < deadline) {
            Thread.sleep(10);
        }
        List<Integer> findings = deliveredCodes(2);
        findings.remove(Integer.valueOf(1));
        findings.sort(null);
        assertEquals("every finding reached the list and the host", expected, findings);
        // The host events arrived newest first, before the findings, merged into one.
        assertEquals(List.of(7), deliveredCodes(1000));
    }
}
