package com.qv.mobile.risk.a;

/** A host that answers every text callback at once, for the collect benchmark. */
public final class d {
    private static final String OBJECT = "{\"model\":\"Pixel 5\",\"brand\":\"google\",\"count\":3}";
    private static final String TEXT = "0";

    private d() {
    }

    public static String fc98f3d() {
        return OBJECT;
    }

    public static String f13a96a() {
        return OBJECT;
    }

    public static String f1578e2() {
        return OBJECT;
    }

    public static String f50e08d() {
        return OBJECT;
    }

    public static String fa507ea() {
        return OBJECT;
    }

    public static String f6e60da() {
        return OBJECT;
    }

    public static String fd1ba48() {
        return OBJECT;
    }

    public static String f9eb9cf() {
        return OBJECT;
    }

    public static String f83f456() {
        return OBJECT;
    }

    public static String f525577() {
        return OBJECT;
    }

    public static String f723eb4() {
        return OBJECT;
    }

    public static String f9c88c1() {
        return OBJECT;
    }

    public static String f8ee83d() {
        return OBJECT;
    }

    public static String fb58283() {
        return OBJECT;
    }

    public static String fb1b846() {
        return OBJECT;
    }

    public static String f55da6d() {
        return OBJECT;
    }

    public static String fc801c1() {
        return OBJECT;
    }

    public static String ff0ff68() {
        return OBJECT;
    }

    public static String f905e9d() {
        return OBJECT;
    }

    public static String f822f4e() {
        return OBJECT;
    }

    public static String f54d3eb() {
        return TEXT;
    }

    public static String f7188e1() {
        return TEXT;
    }

    public static String fef56a0() {
        return TEXT;
    }

    public static String fee4375() {
        return TEXT;
    }

    public static String f43b146() {
        return TEXT;
    }

    public static String f562b64() {
        return TEXT;
    }

    public static String f0ea7a1() {
        return TEXT;
    }

    public static String f664d69() {
        return TEXT;
    }

    public static String fd7fd33() {
        return TEXT;
    }

    public static String f2cd759() {
        return TEXT;
    }

    public static String f4bb4fd() {
        return TEXT;
    }

    public static String f4770a0() {
        return TEXT;
    }

    public static String fe53547() {
        return TEXT;
    }

    public static String f7404f8() {
        return TEXT;
    }

    public static String f47add0() {
        return TEXT;
    }

    public static String f85b388() {
        return TEXT;
    }

    public static String f815fea() {
        return TEXT;
    }

    public static String fa7a091() {
        return TEXT;
    }

    public static String fbabaa8() {
        return TEXT;
    }

    public static String f4f0bb3() {
        return TEXT;
    }

    public static String fb417f2() {
        return TEXT;
    }

    public static String f28933f() {
        return TEXT;
    }

    public static String f88e8c0() {
        return TEXT;
    }
}
