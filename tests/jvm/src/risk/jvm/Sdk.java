package risk.jvm;

import android.content.Context;
import com.qv.mobile.risk.a.d;

/**
 * The SDK object of this JVM. Only the first creation of a process succeeds, so the test
 * methods of a class share the handle made here.
 */
public final class Sdk {
    private static long handle;

    private Sdk() {
    }

    /** The handle, created on first use with a default {@link Context}; 0 when creation failed. */
    public static long handle() {
        return handle(new Context());
    }

    /** The handle, created on first use with the given context; later calls ignore the context. */
    public static synchronized long handle(Context context) {
        if (handle == 0) {
            handle = d.e30eee1(context);
        }
        return handle;
    }

    /** Pairs for the natives that take a string array. */
    public static String[] pairs(String... keysAndValues) {
        return keysAndValues;
    }
}
