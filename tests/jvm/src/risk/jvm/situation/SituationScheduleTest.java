package risk.jvm.situation;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotSame;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import org.junit.AfterClass;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.Host;
import risk.jvm.Sdk;
import risk.jvm.token.TokenServer;

/** When a scheduled report runs, with which parameters, and on which thread. */
public class SituationScheduleTest {
    private static final String APP = "schedule-app";
    private static TokenServer server;

    @BeforeClass
    public static void startServer() throws Exception {
        server = TokenServer.start();
        // A token first, so that the payload is cached and a report pass collects nothing.
        String token = d.e19e709(Sdk.handle(), APP, new String[] {"KEY_URL", server.baseUrl()});
        assertFalse(token, token.contains("!"));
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

    @Test
    public void threeCallsGiveOneReportAtTheEarliestDeadlineWithTheLatestParameters() throws Exception {
        String url = server.baseUrl();
        long handle = Sdk.handle();
        long first = System.currentTimeMillis();
        d.e5ba099(handle, APP, new String[] {"KEY_SITUATION_URL", url}, 5000);
        long second = System.currentTimeMillis();
        d.e5ba099(handle, APP, new String[] {"KEY_SITUATION_URL", url}, 1000);
        d.e5ba099(handle, APP, new String[] {"KEY_SITUATION_URL", url, "KEY_MANAGER_ALGORITHM", "gm"}, 3000);
        Reports.awaitAnswer(APP, 0);
        long answered = System.currentTimeMillis();
        assertTrue("answered " + (answered - second) + " ms after the 1 s request", answered - second >= 1000);
        assertTrue("answered " + (answered - second) + " ms after the 1 s request, not at its deadline",
                answered - second < 3000);

        Thread.sleep(Math.max(0, first + 5500 - System.currentTimeMillis()));
        List<Map<String, Object>> records = Reports.records(server);
        assertEquals("one report for the three calls", 1, records.size());
        assertEquals("the latest call's parameters", "gm", records.get(0).get("alg"));
        assertEquals(1, Host.callCount("f0100aa"));
    }

    @Test
    public void onePassRunsOnOneAttachedThreadThatIsDetachedAfterwards() throws Exception {
        Reports.send(APP, 0, "KEY_SITUATION_URL", server.baseUrl());
        Thread reportThread = Host.calls("f0100aa").get(0).thread;
        assertNotSame(Thread.currentThread(), reportThread);
        assertTrue("attached as a daemon", reportThread.isDaemon());

        Set<String> methods = new TreeSet<>(Host.TEXT_METHODS);
        methods.addAll(Host.OTHER_METHODS);
        methods.remove("f4887c4");  // events are delivered by the event list's own threads
        List<String> called = new ArrayList<>();
        for (String method : methods) {
            for (Host.Call call : Host.calls(method)) {
                assertSame(method + " was called on another thread", reportThread, call.thread);
                called.add(method);
            }
        }
        assertTrue(called.toString(), called.contains("fc7ec8a") && called.contains("fc98f3d") && called.size() >= 18);

        reportThread.join(10000);
        assertFalse("the report thread is still attached", reportThread.isAlive());
    }
}
