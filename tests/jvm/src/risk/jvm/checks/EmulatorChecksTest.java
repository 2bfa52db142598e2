package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNull;

import com.qv.mobile.risk.a.d;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Collections;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.Sdk;
import risk.jvm.token.TokenServer;

/**
 * The emulator checks: this machine as it stands (a virtual machine, no Android) gives no
 * emulator event; captured emulators of the C++ tests, each the device of a process of its own,
 * give their family's code, which K130 holds.
 */
public class EmulatorChecksTest {
    private static final Path DEVICES = Paths.get(System.getenv("RISK_SOURCE_DIR"), "checks/tests/data/emulators");
    private static TokenServer server;

    @BeforeClass
    public static void startServer() throws Exception {
        server = TokenServer.start();
    }

    @AfterClass
    public static void stopServer() {
        server.close();
    }

    private static String emulatorRecord(String family) throws Exception {
        Path device = DEVICES.resolve(family);
        RootEmulatorHistory.runChild(server, family,
                RootEmulatorHistory.device(device.resolve("root"), device.resolve("system.properties")), 0, "-");
        return RootEmulatorHistory.recordOf(server, family);
    }

    @Test
    public void thisMachineAsItStandsIsNoEmulator() {
        long handle = Sdk.handle();
        assertNotEquals(0, handle);
        d.e19e709(handle, "emulator-app", new String[] {"KEY_URL", server.baseUrl(), "case", "this machine"});
        String record = RootEmulatorHistory.recordOf(server, "this machine");
        assertEquals(record, Collections.emptyList(), RootEmulatorHistory.eventsOfType(record, 3));
        assertNull(record, TokenServer.field(record, "K130"));
    }

    @Test
    public void capturedEmulatorsGiveTheirFamily() throws Exception {
        String nox = emulatorRecord("nox");
        assertEquals(Arrays.asList("3/4/nox: /system/bin/nox-prop, /init.nox.rc, ro.hardware=nox, init.svc.noxd=running"),
                RootEmulatorHistory.eventsOfType(nox, 3));
        assertEquals("4", TokenServer.field(nox, "K130"));

        String sdk = emulatorRecord("android_emulator");
        assertEquals(1, RootEmulatorHistory.eventsOfType(sdk, 3).size());
        assertEquals("1", TokenServer.field(sdk, "K130"));
    }
}
