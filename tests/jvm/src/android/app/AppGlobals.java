package android.app;

/** Stand-in: the initial application is whatever the test puts in {@link #initial}. */
public final class AppGlobals {
    public static volatile Application initial;

    private AppGlobals() {
    }

    public static Application getInitialApplication() {
        return initial;
    }
}
