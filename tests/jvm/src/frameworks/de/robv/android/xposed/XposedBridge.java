package de.robv.android.xposed;

/**
 * Stand-in of a hooking framework's bridge class. It is compiled apart from the test host
 * (tests/jvm/CMakeLists.txt), so that only a JVM given it on its class path looks hooked.
 */
public final class XposedBridge {
    private XposedBridge() {
    }
}
