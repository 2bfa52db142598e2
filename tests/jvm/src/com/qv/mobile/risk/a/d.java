package com.qv.mobile.risk.a;

import risk.jvm.Host;

/**
 * The host class of the library: the 18 natives it registers and the static methods it calls.
 * Every callback goes through {@link Host}, which records the call and gives the answer the
 * running test chose (or the default one). Loading this class loads the library named by the
 * system property risk.library.
 */
public final class d {
    static {
        String library = System.getProperty("risk.library");
        if (library != null && !library.isEmpty()) {
            System.load(library);
        }
    }

    private d() {
    }

    public static native String e3d202a(String name);

    public static native String e1fe8b6(long handle, String appKey, String[] pairs, String text);

    public static native String ee29318(long handle, String appKey, String[] pairs);

    public static native int e0ba741(long handle, String appKey);

    public static native String e19e709(long handle, String appKey, String[] pairs);

    public static native String e643706(long handle, String appKey, String name);

    public static native String ef13fa9(long handle, String name);

    public static native void e14f7fc(long handle, String appKey, String[] pairs);

    public static native boolean e922a9b(long handle, String appKey, String text);

    public static native boolean ec77e8b(long mask);

    public static native void e9cb1c6(long handle);

    public static native void e5ba099(long handle, String appKey, String[] pairs, long delayMs);

    public static native void e513ceb(int type, int code, String text);

    public static native void e63ee40(long mask);

    public static native void efa82dd(long handle, String appKey, String value);

    public static native void e2d0e2f(long handle, String appKey, String name, String value);

    public static native void eda9fef(long handle, String name, String value);

    public static native long e30eee1(android.content.Context context);

    // HTTP exchange: {Integer status, byte[] body}, or null when the connection failed.
    public static Object[] fc7ec8a(String url, byte[] body) {
        return (Object[]) Host.call("fc7ec8a", url, body);
    }

    public static void f4887c4(String appKey, int type, int code, String text) {
        Host.call("f4887c4", appKey, type, code, text);
    }

    public static void f0100aa(String appKey, String text) {
        Host.call("f0100aa", appKey, text);
    }

    // Host store A.
    public static void faeaeb3(String name, String value) {
        Host.call("faeaeb3", name, value);
    }

    public static void f39995a(String name) {
        Host.call("f39995a", name);
    }

    public static String f6a78aa(String name) {
        return (String) Host.call("f6a78aa", name);
    }

    // Host store B.
    public static void f74d83b(String name, String value) {
        Host.call("f74d83b", name, value);
    }

    public static void f3f5864(String name) {
        Host.call("f3f5864", name);
    }

    public static String f4e8f2b(String name) {
        return (String) Host.call("f4e8f2b", name);
    }

    // Host store C, with the store's name.
    public static void f01ef2c(String name, String value, String store) {
        Host.call("f01ef2c", name, value, store);
    }

    public static void fac9c7d(String name, String store) {
        Host.call("fac9c7d", name, store);
    }

    public static String f6eadf3(String name, String store) {
        return (String) Host.call("f6eadf3", name, store);
    }

    public static int fa04a0b() {
        Object answer = Host.call("fa04a0b");
        return answer == null ? 0 : ((Number) answer).intValue();
    }

    public static String f54d3eb() {
        return (String) Host.call("f54d3eb");
    }

    public static String fc98f3d() {
        return (String) Host.call("fc98f3d");
    }

    public static String f13a96a() {
        return (String) Host.call("f13a96a");
    }

    public static String f7188e1() {
        return (String) Host.call("f7188e1");
    }

    public static String f1578e2() {
        return (String) Host.call("f1578e2");
    }

    public static String f50e08d() {
        return (String) Host.call("f50e08d");
    }

    public static String fef56a0() {
        return (String) Host.call("fef56a0");
    }

    public static String fa507ea() {
        return (String) Host.call("fa507ea");
    }

    public static String f6e60da() {
        return (String) Host.call("f6e60da");
    }

    public static String fee4375() {
        return (String) Host.call("fee4375");
    }

    public static String f43b146() {
        return (String) Host.call("f43b146");
    }

    public static String fd1ba48() {
        return (String) Host.call("fd1ba48");
    }

    public static String f9eb9cf() {
        return (String) Host.call("f9eb9cf");
    }

    public static String f83f456() {
        return (String) Host.call("f83f456");
    }

    public static String f525577() {
        return (String) Host.call("f525577");
    }

    public static String f723eb4() {
        return (String) Host.call("f723eb4");
    }

    public static String f9c88c1() {
        return (String) Host.call("f9c88c1");
    }

    public static String f562b64() {
        return (String) Host.call("f562b64");
    }

    public static String f8ee83d() {
        return (String) Host.call("f8ee83d");
    }

    public static String f0ea7a1() {
        return (String) Host.call("f0ea7a1");
    }

    public static String fb58283() {
        return (String) Host.call("fb58283");
    }

    public static String f664d69() {
        return (String) Host.call("f664d69");
    }

    public static String fb1b846() {
        return (String) Host.call("fb1b846");
    }

    public static String f55da6d() {
        return (String) Host.call("f55da6d");
    }

    public static String fc801c1() {
        return (String) Host.call("fc801c1");
    }

    public static String fd7fd33() {
        return (String) Host.call("fd7fd33");
    }

    public static String f2cd759() {
        return (String) Host.call("f2cd759");
    }

    public static String f4bb4fd() {
        return (String) Host.call("f4bb4fd");
    }

    public static String f4770a0() {
        return (String) Host.call("f4770a0");
    }

    public static String ff0ff68() {
        return (String) Host.call("ff0ff68");
    }

    public static String f905e9d() {
        return (String) Host.call("f905e9d");
    }

    public static String fe53547() {
        return (String) Host.call("fe53547");
    }

    public static String f7404f8() {
        return (String) Host.call("f7404f8");
    }

    public static String f47add0() {
        return (String) Host.call("f47add0");
    }

    public static String f822f4e() {
        return (String) Host.call("f822f4e");
    }

    public static String f85b388() {
        return (String) Host.call("f85b388");
    }

    public static String f815fea() {
        return (String) Host.call("f815fea");
    }

    public static String fa7a091() {
        return (String) Host.call("fa7a091");
    }

    public static String fbabaa8() {
        return (String) Host.call("fbabaa8");
    }

    public static String f4f0bb3() {
        return (String) Host.call("f4f0bb3");
    }

    public static String fb417f2() {
        return (String) Host.call("fb417f2");
    }

    public static String f28933f() {
        return (String) Host.call("f28933f");
    }

    public static String f88e8c0() {
        return (String) Host.call("f88e8c0");
    }
}
