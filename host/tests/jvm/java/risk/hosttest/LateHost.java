package risk.hosttest;

/** A host class that has the Wi-Fi method the probe lacks. */
public final class LateHost {
    private LateHost() {
    }

    public static String f55da6d() {
        return "late";
    }
}
