package android.content;

import android.content.pm.ApplicationInfo;
import android.content.pm.PackageManager;
import java.io.File;

/**
 * Stand-in for the Android context: the package name, package file and data directory come from
 * the system properties risk.package.name, risk.package.path and risk.data.dir unless a test
 * sets the fields. A null field makes the matching method answer null. The application's flags
 * are {@link #applicationFlags} (at first the system property risk.app.flags).
 */
public class Context {
    public String packageName = System.getProperty("risk.package.name", "com.qv.risk.testapp");
    public String packageResourcePath = System.getProperty("risk.package.path");
    public String dataDir = System.getProperty("risk.data.dir");
    public int applicationFlags = Integer.getInteger("risk.app.flags", 0);
    public int calls;

    public String getPackageName() {
        calls++;
        return packageName;
    }

    public String getPackageResourcePath() {
        calls++;
        return packageResourcePath;
    }

    public File getDataDir() {
        calls++;
        return dataDir == null ? null : new File(dataDir);
    }

    public PackageManager getPackageManager() {
        calls++;
        return new PackageManager(this);
    }

    public ApplicationInfo getApplicationInfo() {
        calls++;
        ApplicationInfo info = new ApplicationInfo();
        info.packageName = packageName;
        info.dataDir = dataDir;
        info.flags = applicationFlags;
        return info;
    }
}
