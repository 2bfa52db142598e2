package risk.hosttest;

/** A host class with some of the natives, one of them with a signature the library does not offer. */
public final class PartialHost {
    private PartialHost() {
    }

    public static native boolean ec77e8b(long mask);

    public static native void e63ee40(long mask);

    public static native String e3d202a(String name);

    public static native boolean e922a9b(long handle, String text);
}
