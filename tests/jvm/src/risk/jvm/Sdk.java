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

    /**
     * The handle, created on first use with the given context; later calls ignore the context.
     * After the creation it waits for the first pass of the environment checks to end, since their
     * findings change the event state that the token flow compares.
     */
    public static synchronized long handle(Context context) {
        if (handle == 0) {
            int before = RiskLog.count('D', FIRST_CHECKS_DONE);  // a parent JVM may share the log
            handle = d.e30eee1(context);
            if (handle != 0) awaitFirstChecks(before);
        }
        return handle;
    }

    /** Waits (bounded) for the line the checks log when their first pass is over. */
    private static void awaitFirstChecks(int linesBefore) {
        long deadline = System.currentTimeMillis() + 30000;
        while (RiskLog.count('D', FIRST_CHECKS_DONE) <= linesBefore) {
            if (System.currentTimeMillis() >= deadline) {
                throw new IllegalStateException("the environment checks did not end their first pass");
            }
            try {
                Thread.sleep(10);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                throw new IllegalStateException(e);
            }
        }
    }

    public static final String FIRST_CHECKS_DONE = "environment checks: first pass done";

    /** Pairs for the natives that take a string array. */
    public static String[] pairs(String... keysAndValues) {
        return keysAndValues;
    }
}
