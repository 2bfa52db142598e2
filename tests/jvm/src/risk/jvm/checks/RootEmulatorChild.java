package risk.jvm.checks;

import android.content.pm.PackageManager;
import com.qv.mobile.risk.a.d;
import java.util.Arrays;
import risk.jvm.Sdk;

/**
 * A process whose device is the fixture its environment names (RISK_FS_ROOT,
 * RISK_SYSTEM_PROPERTIES): it creates the SDK with the privacy mask and the installed packages
 * of its arguments, lets the first pass of the checks end, asks the server for a token with the
 * user parameter "case" and prints what the parent checks. Its main then returns without
 * System.exit, while the root watcher still waits: the JVM must end by itself.
 * Arguments: SERVER_URL CASE PRIVACY_MASK PACKAGES ("-" for none, else comma-separated).
 */
public final class RootEmulatorChild {
    private RootEmulatorChild() {
    }

    public static void main(String[] args) {
        String serverUrl = args[0];
        String caseName = args[1];
        d.e63ee40(Long.parseLong(args[2]));
        if (!args[3].equals("-")) {
            PackageManager.installed.addAll(Arrays.asList(args[3].split(",")));
        }
        long handle = Sdk.handle();
        d.e9cb1c6(handle);
        String token = d.e19e709(handle, "checks-app", new String[] {"KEY_URL", serverUrl, "case", caseName});
        System.out.println("created=" + (handle != 0));
        System.out.println("token=" + token);
        System.out.println("packageQueries=" + PackageManager.packageQueries.get());
        System.out.println("watcherWaiting=" + RootEmulatorHistory.rootWatcherAlive());
        System.out.println("mainEndsAt=" + System.currentTimeMillis());
        System.out.flush();
    }
}
