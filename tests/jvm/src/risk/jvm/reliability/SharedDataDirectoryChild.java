package risk.jvm.reliability;

import com.qv.mobile.risk.a.d;
import java.nio.file.Files;
import java.nio.file.Paths;
import risk.jvm.Sdk;

/**
 * One of several processes of an app on one data directory, each with its own view of the host
 * stores (as each Android process keeps its own). It makes the SDK, prints READY, waits until the
 * go file exists, then:
 *   fill GO HOSTS DATA APP PREFIX COUNT   stores COUNT values PREFIX0... of the app, one by one
 *   token GO HOSTS DATA APP URL CALLS     asks for the token CALLS times, all but the first forced
 *   put GO HOSTS DATA APP NAME VALUE      stores one value of the app
 * DATA is the data directory, "-" for the test's.
 * and prints DONE.
 */
public final class SharedDataDirectoryChild {
    private SharedDataDirectoryChild() {
    }

    public static String filled(String name) {
        return name + "@filled";
    }

    public static void main(String[] args) throws Exception {
        String mode = args[0];
        System.setProperty("risk.host.store", args[2]);
        if (!args[3].equals("-")) {
            System.setProperty("risk.data.dir", args[3]);
        }
        String app = args[4];
        long handle = Sdk.handle();
        System.out.println("READY");
        long deadline = System.currentTimeMillis() + 60000;
        while (!Files.exists(Paths.get(args[1]))) {
            if (System.currentTimeMillis() > deadline) {
                throw new IllegalStateException("no go");
            }
            Thread.sleep(1);
        }
        if (mode.equals("fill")) {
            int count = Integer.parseInt(args[6]);
            for (int i = 0; i < count; i++) {
                String name = args[5] + i;
                d.e2d0e2f(handle, app, name, filled(name));
            }
        } else if (mode.equals("put")) {
            d.e2d0e2f(handle, app, args[5], args[6]);
        } else {
            int calls = Integer.parseInt(args[6]);
            for (int i = 0; i < calls; i++) {
                String[] pairs = i == 0 ? Sdk.pairs("KEY_URL", args[5])
                        : Sdk.pairs("KEY_URL", args[5], "PRIVATE_CLEAR_TOKEN", "true");
                System.out.println("TOKEN=" + d.e19e709(handle, app, pairs));
            }
        }
        System.out.println("DONE");
    }
}
