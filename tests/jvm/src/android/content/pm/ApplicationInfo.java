package android.content.pm;

/** Stand-in: the fields the library reads. */
public class ApplicationInfo {
    public static final int FLAG_DEBUGGABLE = 2;

    public String packageName;
    public String dataDir;
    public int flags;
}
