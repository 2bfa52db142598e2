package android.content.pm;

/** Stand-in: the fields the library reads. */
public class ApplicationInfo {
    public String packageName;
    public String dataDir;
}
