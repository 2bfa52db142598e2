package android.app;

/** Stand-in: the running application is whatever the test puts in {@link #current}. */
public final class ActivityThread {
    public static volatile Application current;

    private ActivityThread() {
    }

    public static Application currentApplication() {
        return current;
    }
}
