package android.content.pm;

import android.content.Context;
import java.util.Arrays;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Stand-in: answers the application info of the context's own package, and package queries from
 * {@link #installed} (filled from the comma-separated system property risk.installed.packages).
 * {@link #packageQueries} counts the getPackageInfo calls.
 */
public class PackageManager {
    public static final Set<String> installed = ConcurrentHashMap.newKeySet();
    public static final AtomicInteger packageQueries = new AtomicInteger();

    static {
        String listed = System.getProperty("risk.installed.packages", "");
        Arrays.stream(listed.split(",")).filter(name -> !name.isEmpty()).forEach(installed::add);
    }

    /** Thrown for a package that is not installed. */
    public static class NameNotFoundException extends Exception {
        private static final long serialVersionUID = 1L;

        public NameNotFoundException(String name) {
            super(name);
        }
    }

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

    public PackageInfo getPackageInfo(String packageName, int flags) throws NameNotFoundException {
        packageQueries.incrementAndGet();
        if (packageName == null || !installed.contains(packageName)) {
            throw new NameNotFoundException(packageName);
        }
        PackageInfo info = new PackageInfo();
        info.packageName = packageName;
        return info;
    }
}
