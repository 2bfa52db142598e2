package risk.hosttest;

import java.util.ArrayList;
import java.util.List;

/** Host methods for the bridge tests: each answers {@link #answer}, or throws it when it is a Throwable. */
public final class HostProbe {
    public static Object answer;
    public static Object[] lastArgs;
    public static final List<Thread> threads = new ArrayList<>();

    private HostProbe() {
    }

    public static synchronized void reset() {
        answer = null;
        lastArgs = null;
        threads.clear();
    }

    public static synchronized int calls() {
        return threads.size();
    }

    /** True when the call with that index came from a thread that has ended since. */
    public static synchronized boolean callerEnded(int index) throws InterruptedException {
        Thread caller = threads.get(index);
        caller.join(5000);
        return !caller.isAlive();
    }

    public static synchronized boolean sameCaller(int first, int second) {
        return threads.get(first) == threads.get(second);
    }

    public static synchronized boolean callerIs(int index, Thread thread) {
        return threads.get(index) == thread;
    }

    private static synchronized Object next(Object... args) throws Throwable {
        threads.add(Thread.currentThread());
        lastArgs = args;
        if (answer instanceof Throwable) {
            throw (Throwable) answer;
        }
        return answer;
    }

    public static String f54d3eb() throws Throwable {
        return (String) next();
    }

    public static String f88e8c0() throws Throwable {
        return (String) next();
    }

    public static int fa04a0b() throws Throwable {
        Object value = next();
        return value == null ? 0 : ((Number) value).intValue();
    }

    public static Object[] fc7ec8a(String url, byte[] body) throws Throwable {
        return (Object[]) next(url, body);
    }

    public static void f4887c4(String appKey, int type, int code, String text) throws Throwable {
        next(appKey, type, code, text);
    }

    public static void f0100aa(String appKey, String text) throws Throwable {
        next(appKey, text);
    }

    public static void faeaeb3(String name, String value) throws Throwable {
        next(name, value);
    }

    public static String f6a78aa(String name) throws Throwable {
        return (String) next(name);
    }

    public static void fac9c7d(String name, String store) throws Throwable {
        next(name, store);
    }

    public static void f01ef2c(String name, String value, String store) throws Throwable {
        next(name, value, store);
    }

    public static String f6eadf3(String name, String store) throws Throwable {
        return (String) next(name, store);
    }
}
