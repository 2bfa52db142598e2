package risk.jvm.checks;

import android.content.Context;
import com.qv.mobile.risk.a.d;
import java.util.ArrayList;
import java.util.List;
import risk.jvm.Host;
import risk.jvm.Sdk;
import risk.jvm.token.TokenServer;

/**
 * The checks' events as the host sees them: the SDK is created with one application registered
 * and delivery switched on, so every event reaches "f4887c4"; the event history with its texts
 * comes with a token request to the reference server ("K350").
 */
final class CheckEvents {
    static final String APP = "checks-app";
    static final long WAIT_MS = 15000;

    private CheckEvents() {
    }

    /** Creates the SDK (waiting for the checks' first pass), registers the app, switches delivery on. */
    static long start(Context context) {
        long handle = Sdk.handle(context);
        if (handle == 0) {
            throw new IllegalStateException("the SDK was not created");
        }
        d.e0ba741(handle, APP);
        d.e9cb1c6(handle);
        return handle;
    }

    /** How many events of that type and code were delivered to the app. */
    static int count(int type, int code) {
        int count = 0;
        for (Host.Call call : Host.calls("f4887c4")) {
            if (APP.equals(call.arg(0)) && (Integer) call.arg(1) == type && (Integer) call.arg(2) == code) {
                count++;
            }
        }
        return count;
    }

    /** The delivered events as "type/code", in the order they came. */
    static List<String> delivered() {
        List<String> events = new ArrayList<>();
        for (Host.Call call : Host.calls("f4887c4")) {
            if (APP.equals(call.arg(0))) {
                events.add(call.arg(1) + "/" + call.arg(2));
            }
        }
        return events;
    }

    /** Waits (bounded) until `count` events of that type and code were delivered. */
    static boolean await(int type, int code, int count, long timeoutMs) throws InterruptedException {
        long deadline = System.currentTimeMillis() + timeoutMs;
        while (count(type, code) < count) {
            if (System.currentTimeMillis() >= deadline) {
                return false;
            }
            Thread.sleep(20);
        }
        return true;
    }

    /** The event history the library sends with a token request ("K350"), unescaped. */
    static String history(TokenServer server, long handle) {
        d.e19e709(handle, APP, Sdk.pairs("KEY_URL", server.baseUrl(), "PRIVATE_CLEAR_TOKEN", "clear"));
        String history = TokenServer.field(server.last(), "K350");
        return history == null ? "" : history.replace("\\\"", "\"").replace("\\/", "/").replace("\\\\", "\\");
    }
}
