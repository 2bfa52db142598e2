package com.qv.mobile.risk.a;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The host of the snapshot benchmark: every callback answers at once (texts "0", objects a
 * small JSON object, stores a map in memory, no HTTP), and the callbacks of one native call can
 * be listed, so that the benchmark can make the same calls alone.
 */
public final class d {
    private static final String OBJECT = "{\"model\":\"Pixel 5\",\"brand\":\"google\",\"count\":3}";
    private static final String TEXT = "0";
    private static final Map<String, String> STORES = new HashMap<>();
    private static volatile List<String> listed;

    private d() {
    }

    public static native long e30eee1(android.content.Context context);

    public static native String e1fe8b6(long handle, String appKey, String[] pairs, String text);

    /** The SDK object of the benchmark, made as a host makes it. */
    public static long create() {
        return e30eee1(new android.content.Context());
    }

    /** Nanoseconds that `calls` snapshots took, made one after another on this thread. */
    public static long snapshots(long handle, String appKey, String[] pairs, String text, int calls) {
        long started = System.nanoTime();
        for (int i = 0; i < calls; i++) {
            if (e1fe8b6(handle, appKey, pairs, text).isEmpty()) {
                throw new IllegalStateException("an empty snapshot");
            }
        }
        return System.nanoTime() - started;
    }

    /** The host methods, in call order, that one snapshot calls. */
    public static String[] callsOfOneSnapshot(long handle, String appKey, String[] pairs, String text) {
        listed = new ArrayList<>();
        e1fe8b6(handle, appKey, pairs, text);
        List<String> calls = listed;
        listed = null;
        return calls.toArray(new String[0]);
    }

    private static String answer(String method, String text) {
        List<String> calls = listed;
        if (calls != null) {
            synchronized (calls) {
                calls.add(method);
            }
        }
        return text;
    }

    private static void note(String method) {
        answer(method, null);
    }

    public static Object[] fc7ec8a(String url, byte[] body) {
        note("fc7ec8a");
        return null;
    }

    public static void f4887c4(String appKey, int type, int code, String text) {
        note("f4887c4");
    }

    public static void f0100aa(String appKey, String text) {
        note("f0100aa");
    }

    public static int fa04a0b() {
        note("fa04a0b");
        return 0;
    }

    private static synchronized void write(String store, String name, String value) {
        note(store);
        if (value == null) {
            STORES.remove(store + "/" + name);
        } else {
            STORES.put(store + "/" + name, value);
        }
    }

    private static synchronized String read(String store, String name) {
        note(store);
        return STORES.get(store + "/" + name);
    }

    public static void faeaeb3(String name, String value) {
        write("A", name, value);
    }

    public static void f39995a(String name) {
        write("A", name, null);
    }

    public static String f6a78aa(String name) {
        return read("A", name);
    }

    public static void f74d83b(String name, String value) {
        write("B", name, value);
    }

    public static void f3f5864(String name) {
        write("B", name, null);
    }

    public static String f4e8f2b(String name) {
        return read("B", name);
    }

    public static void f01ef2c(String name, String value, String store) {
        write("C", name, value);
    }

    public static void fac9c7d(String name, String store) {
        write("C", name, null);
    }

    public static String f6eadf3(String name, String store) {
        return read("C", name);
    }

    public static String f54d3eb() {
        return answer("f54d3eb", TEXT);
    }

    public static String fc98f3d() {
        return answer("fc98f3d", OBJECT);
    }

    public static String f13a96a() {
        return answer("f13a96a", OBJECT);
    }

    public static String f7188e1() {
        return answer("f7188e1", TEXT);
    }

    public static String f1578e2() {
        return answer("f1578e2", OBJECT);
    }

    public static String f50e08d() {
        return answer("f50e08d", OBJECT);
    }

    public static String fef56a0() {
        return answer("fef56a0", TEXT);
    }

    public static String fa507ea() {
        return answer("fa507ea", OBJECT);
    }

    public static String f6e60da() {
        return answer("f6e60da", OBJECT);
    }

    public static String fee4375() {
        return answer("fee4375", TEXT);
    }

    public static String f43b146() {
        return answer("f43b146", TEXT);
    }

    public static String fd1ba48() {
        return answer("fd1ba48", OBJECT);
    }

    public static String f9eb9cf() {
        return answer("f9eb9cf", OBJECT);
    }

    public static String f83f456() {
        return answer("f83f456", OBJECT);
    }

    public static String f525577() {
        return answer("f525577", OBJECT);
    }

    public static String f723eb4() {
        return answer("f723eb4", OBJECT);
    }

    public static String f9c88c1() {
        return answer("f9c88c1", OBJECT);
    }

    public static String f562b64() {
        return answer("f562b64", TEXT);
    }

    public static String f8ee83d() {
        return answer("f8ee83d", OBJECT);
    }

    public static String f0ea7a1() {
        return answer("f0ea7a1", TEXT);
    }

    public static String fb58283() {
        return answer("fb58283", OBJECT);
    }

    public static String f664d69() {
        return answer("f664d69", TEXT);
    }

    public static String fb1b846() {
        return answer("fb1b846", OBJECT);
    }

    public static String f55da6d() {
        return answer("f55da6d", OBJECT);
    }

    public static String fc801c1() {
        return answer("fc801c1", OBJECT);
    }

    public static String fd7fd33() {
        return answer("fd7fd33", TEXT);
    }

    public static String f2cd759() {
        return answer("f2cd759", TEXT);
    }

    public static String f4bb4fd() {
        return answer("f4bb4fd", TEXT);
    }

    public static String f4770a0() {
        return answer("f4770a0", TEXT);
    }

    public static String ff0ff68() {
        return answer("ff0ff68", OBJECT);
    }

    public static String f905e9d() {
        return answer("f905e9d", OBJECT);
    }

    public static String fe53547() {
        return answer("fe53547", TEXT);
    }

    public static String f7404f8() {
        return answer("f7404f8", TEXT);
    }

    public static String f47add0() {
        return answer("f47add0", TEXT);
    }

    public static String f822f4e() {
        return answer("f822f4e", OBJECT);
    }

    public static String f85b388() {
        return answer("f85b388", TEXT);
    }

    public static String f815fea() {
        return answer("f815fea", TEXT);
    }

    public static String fa7a091() {
        return answer("fa7a091", TEXT);
    }

    public static String fbabaa8() {
        return answer("fbabaa8", TEXT);
    }

    public static String f4f0bb3() {
        return answer("f4f0bb3", TEXT);
    }

    public static String fb417f2() {
        return answer("fb417f2", TEXT);
    }

    public static String f28933f() {
        return answer("f28933f", TEXT);
    }

    public static String f88e8c0() {
        return answer("f88e8c0", TEXT);
    }
}
