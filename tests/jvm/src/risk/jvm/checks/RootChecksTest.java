package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import android.content.pm.PackageManager;
import com.qv.mobile.risk.a.d;
import java.util.Collections;
import java.util.List;
import java.util.function.BooleanSupplier;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.FixMethodOrder;
import org.junit.Test;
import org.junit.runners.MethodSorters;
import risk.jvm.Host;
import risk.jvm.Sdk;
import risk.jvm.SystemProperties;
import risk.jvm.token.TokenServer;

/**
 * The root checks on this machine as it stands (root on Debian, with its own /bin/su) and a
 * debuggable device whose properties say release keys and no root bridge: no root event; then
 * the debugging bridge switching to root after start-up, which the watcher reports once before it
 * ends.
 */
@FixMethodOrder(MethodSorters.NAME_ASCENDING)
public class RootChecksTest {
    private static final long WAIT_MS = 10000;
    private static TokenServer server;
    private static long handle;

    @BeforeClass
    public static void createOnACleanDevice() throws Exception {
        server = TokenServer.start();
        SystemProperties.set("ro.build.tags", "release-keys");
        SystemProperties.set("ro.debuggable", "1");  // elsewhere the bridge cannot be root: no watcher
        SystemProperties.set("service.adb.root", "0");
        handle = Sdk.handle();
        assertNotEquals(0, handle);
        d.e9cb1c6(handle);
    }

    @AfterClass
    public static void stopServer() {
        server.close();
    }

    private static String requestRecord(String caseName) {
        d.e19e709(handle, "root-app", new String[] {"KEY_URL", server.baseUrl(), "PRIVATE_CLEAR_TOKEN", "clear",
            "case", caseName});
        return RootEmulatorHistory.recordOf(server, caseName);
    }

    private static int deliveries(int type, int code) {
        int count = 0;
        for (Host.Call call : Host.calls("f4887c4")) {
            count += (Integer) call.arg(1) == type && (Integer) call.arg(2) == code ? 1 : 0;
        }
        return count;
    }

    private static boolean eventually(BooleanSupplier condition) throws InterruptedException {
        long deadline = System.currentTimeMillis() + WAIT_MS;
        while (!condition.getAsBoolean()) {
            if (System.currentTimeMillis() >= deadline) {
                return false;
            }
            Thread.sleep(10);
        }
        return true;
    }

    @Test
    public void a_cleanDeviceOnThisMachineGivesNoRootEvent() {
        String record = requestRecord("clean");
        assertEquals(record, Collections.emptyList(), RootEmulatorHistory.eventsOfType(record, 8));
        assertNull(record, TokenServer.field(record, "K136"));
        assertEquals("no package query without the privacy bit", 0, PackageManager.packageQueries.get());
        assertTrue("the watcher waits", RootEmulatorHistory.rootWatcherAlive());
    }

    @Test
    public void b_bridgeSwitchingToRootIsReportedOnceAndTheWatcherEnds() throws Exception {
        SystemProperties.set("service.adb.root", "1");
        assertTrue("delivered to the host", eventually(() -> deliveries(8, 5) == 1));
        assertTrue("the watcher ended", eventually(() -> !RootEmulatorHistory.rootWatcherAlive()));
        SystemProperties.set("service.adb.root", "0");
        SystemProperties.set("service.adb.root", "1");

        String record = requestRecord("bridge root");
        List<String> events = RootEmulatorHistory.eventsOfType(record, 8);
        assertEquals(record, Collections.singletonList("8/5/service.adb.root=1"), events);
        assertEquals("11", TokenServer.field(record, "K136"));
        assertEquals(1, deliveries(8, 5));
        assertFalse(RootEmulatorHistory.rootWatcherAlive());
    }
}
