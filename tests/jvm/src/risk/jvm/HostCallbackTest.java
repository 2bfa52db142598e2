package risk.jvm;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import org.junit.Test;

public class HostCallbackTest {
    private static final int HOST_EVENT = 1000;

    @Test
    public void throwingHostAtCreationLeavesNoPendingExceptionAndTheCallerAttached() throws Exception {
        Host.throwsException("fa04a0b", new IllegalStateException("no number"));
        Host.throwsException("f54d3eb", new java.io.IOException("no text"));

        long handle = Sdk.handle();

        assertNotEquals(0, handle);
        for (String method : new String[] {"fa04a0b", "f54d3eb"}) {
            List<Host.Call> calls = Host.calls(method);
            assertEquals(method, 1, calls.size());
            assertTrue(method + " is called on the creating thread", calls.get(0).thread == Thread.currentThread());
        }
        assertTrue("natives still work", d.e922a9b(handle, "after-throw", ""));

        lookupsCreateAppsThatReceiveEventsOnThreadsAttachedPerCall(handle);
    }

    private void lookupsCreateAppsThatReceiveEventsOnThreadsAttachedPerCall(long handle) throws Exception {
        d.e0ba741(handle, "made-by-failure-code");
        d.e922a9b(handle, "made-by-text-check", "abc");
        d.e9cb1c6(handle);
        Set<String> apps = Set.of("made-by-failure-code", "made-by-text-check", "after-throw");
        Thread[] deliveringThreads = new Thread[2];
        for (int code = 7; code <= 8; code++) {
            d.e513ceb(HOST_EVENT, code, "host event");
            List<Host.Call> delivered = awaitHostEvents(code, apps.size());
            assertEquals(apps, keysOf(delivered));
            Thread thread = delivered.get(0).thread;
            for (Host.Call call : delivered) {
                assertEquals("the detail is not passed", "", call.arg(3));
                assertTrue("one attachment per delivered event", call.thread == thread);
            }
            assertFalse("delivered on a library thread", thread == Thread.currentThread());
            assertTrue("library threads attach as daemons", delivered.get(0).daemon);
            assertTrue("a delivering thread attaches under its own name: " + thread.getName(),
                    Set.of("risk-events", "risk-flush").contains(thread.getName()));
            thread.join(5000);
            assertFalse("detached after the delivery", thread.isAlive());
            deliveringThreads[code - 7] = thread;
        }
        assertFalse("the next delivery attaches anew", deliveringThreads[0] == deliveringThreads[1]);
    }

    private static List<Host.Call> awaitHostEvents(int code, int count) throws InterruptedException {
        long deadline = System.currentTimeMillis() + 10_000;
        List<Host.Call> delivered = hostEvents(code);
        while (delivered.size() < count && System.currentTimeMillis() < deadline) {
            Thread.sleep(20);
            delivered = hostEvents(code);
        }
        return delivered;
    }

    private static List<Host.Call> hostEvents(int code) {
        List<Host.Call> events = new ArrayList<>();
        for (Host.Call call : Host.calls("f4887c4")) {
            if (call.arg(1).equals(HOST_EVENT) && call.arg(2).equals(code)) {
                events.add(call);
            }
        }
        return events;
    }

    private static Set<Object> keysOf(List<Host.Call> calls) {
        Set<Object> keys = new HashSet<>();
        for (Host.Call call : calls) {
            keys.add(call.arg(0));
        }
        return keys;
    }
}
