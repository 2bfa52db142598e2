package android.content.pm;

/** Stand-in: what getPackageInfo answers for an installed package. */
public class PackageInfo {
    public String packageName;
}
