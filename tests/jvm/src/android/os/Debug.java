package android.os;

import java.util.concurrent.atomic.AtomicInteger;

/**
 * Stand-in: whether a Java debugger is connected is what a test sets in {@link #connected}
 * (at first the system property risk.debugger.connected); {@link #queries} counts the calls.
 */
public final class Debug {
    public static volatile boolean connected = Boolean.getBoolean("risk.debugger.connected");
    public static final AtomicInteger queries = new AtomicInteger();

    private Debug() {
    }

    public static boolean isDebuggerConnected() {
        queries.incrementAndGet();
        return connected;
    }
}
