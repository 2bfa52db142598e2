package riskdemo;

import com.qv.mobile.risk.a.d;
import java.util.List;
import java.util.Map;
import risk.jvm.Host;
import risk.jvm.Sdk;
import risk.jvm.SystemProperties;

/**
 * One device of a fleet for the risk console: the library, on an Android version of our choice,
 * with the findings of a profile reported into its event list, asks the server at args[0] for a
 * token for the app args[1] (profile args[2], SDK level args[3]). Prints one line:
 * "fleet device=ID app=APP profile=P token=T local=L".
 */
public final class Fleet {
    /** The findings each profile's device carries from the start, as the checks would report them. */
    private static final Map<String, List<Object[]>> PROFILES = Map.of(
            "clean", List.<Object[]>of(),
            "rooted", List.<Object[]>of(new Object[] {8, 3, "su in /system/xbin"}, new Object[] {8, 6, "magisk mount on /system"},
                    new Object[] {8, 9, "root-hiding module zygisk"}),
            "emulated", List.<Object[]>of(new Object[] {3, 4, "ro.kernel.qemu=1"}),
            "debugged", List.<Object[]>of(new Object[] {1, 16, "a Java debugger is connected"}),
            "later", List.<Object[]>of(),
            "failing", List.<Object[]>of());
    // A finding that appears only after the first exchange: the debugging bridge switched to root.
    private static final Object[] LATER = {8, 5, "service.adb.root=1"};

    private Fleet() {
    }

    public static void main(String[] args) throws InterruptedException {
        String server = args[0];
        String app = args[1];
        String profile = args[2];
        SystemProperties.set("ro.build.version.sdk", args[3]);
        long handle = Sdk.handle();
        if (handle == 0 || !PROFILES.containsKey(profile)) {
            System.out.println("fleet: no SDK, or an unknown profile " + profile);
            System.exit(1);
        }
        d.e14f7fc(handle, app, new String[] {"KEY_URL", server, "KEY_MANAGER_ALGORITHM", "gm"});
        d.e9cb1c6(handle);
        int delivered = 0;
        for (Object[] finding : PROFILES.get(profile)) {
            d.e513ceb((Integer) finding[0], (Integer) finding[1], (String) finding[2]);
            delivered++;
        }
        String[] pairs = {"channel", profile, "account", "acct-" + profile + "-" + app};
        awaitDeliveries(delivered);
        String token = d.e19e709(handle, app, pairs);
        if (profile.equals("later")) {
            d.e513ceb((Integer) LATER[0], (Integer) LATER[1], (String) LATER[2]);
            awaitDeliveries(delivered + 1);
            token = d.e19e709(handle, app, pairs);
        }
        String local = d.ee29318(handle, app, new String[] {"KEY_MANAGER_ALGORITHM", "gm", "channel", profile});
        String device = d.ef13fa9(handle, "23cc1e124d85f44833fc3ecd256ae856"); // the stored installation identifier
        System.out.println("fleet device=" + device + " app=" + app + " profile=" + profile + " token=" + token + " local=" + local
                + " code=" + d.e0ba741(handle, app));
        System.out.flush();
        System.exit(0);
    }

    // Delivered means recorded: the next fingerprint carries them. The checks' own findings count too.
    private static void awaitDeliveries(int count) throws InterruptedException {
        if (count > 0 && !Host.awaitCalls("f4887c4", count, 10000)) {
            System.err.println("fleet: the findings were not delivered within 10 s");
        }
    }
}
