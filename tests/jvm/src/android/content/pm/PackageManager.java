package android.content.pm;

import android.content.Context;

/** Stand-in: answers the application info of the context's own package. */
public class PackageManager {
    private final Context context;

    public PackageManager(Context context) {
        this.context = context;
    }

    public ApplicationInfo getApplicationInfo(String packageName, int flags) {
        ApplicationInfo info = new ApplicationInfo();
        info.packageName = packageName;
        info.dataDir = packageName != null && packageName.equals(context.packageName) ? context.dataDir : null;
        return info;
    }
}
