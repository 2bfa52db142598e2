package risk.jvm.checks;

import com.qv.mobile.risk.a.d;
import risk.jvm.Host;
import risk.jvm.Sdk;

/**
 * A process that a tool attaches to after the SDK's creation: it creates the SDK, switches
 * delivery on, prints "ready", waits up to 30 s for a (5, 38) delivery, asks the server for a
 * token with the user parameter "case" and prints "delivered=TYPE/CODE,...".
 * Arguments: SERVER_URL CASE.
 */
public final class AttachTargetChild {
    private AttachTargetChild() {
    }

    public static void main(String[] args) throws Exception {
        long handle = Sdk.handle();
        d.e0ba741(handle, InjectionChild.APP);
        d.e9cb1c6(handle);
        System.out.println("ready");
        System.out.flush();
        long deadline = System.currentTimeMillis() + 30000;
        while (!Host.deliveries().contains("5/38") && System.currentTimeMillis() < deadline) {
            Thread.sleep(20);
        }
        d.e19e709(handle, InjectionChild.APP, new String[] {"KEY_URL", args[0], "PRIVATE_CLEAR_TOKEN", "clear", "case", args[1]});
        System.out.println("delivered=" + Host.deliveries());
        System.out.flush();
        System.exit(0);
    }
}
