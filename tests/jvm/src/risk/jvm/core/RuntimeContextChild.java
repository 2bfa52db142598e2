package risk.jvm.core;

import android.app.ActivityThread;
import android.app.AppGlobals;
import android.app.Application;
import android.content.pm.PackageManager;
import com.qv.mobile.risk.a.d;
import java.io.File;
import java.util.ArrayList;
import java.util.List;

/**
 * A process that creates the SDK once from a context described by its arguments and prints what
 * the library asked of the context:
 * SOURCE FILE_DIR INFO_DIR PACKAGE_PATH, where SOURCE is "given", "activity-thread", "app-globals",
 * "none" or "given-after-none" (a creation without any context first) and "-" stands for null.
 */
public final class RuntimeContextChild {
    /** Records the context methods the library calls. */
    static final class RecordingContext extends Application {
        final List<String> called = new ArrayList<>();
        String fileDir;

        @Override
        public synchronized String getPackageName() {
            called.add("getPackageName");
            return super.getPackageName();
        }

        @Override
        public synchronized String getPackageResourcePath() {
            called.add("getPackageResourcePath");
            return super.getPackageResourcePath();
        }

        @Override
        public synchronized File getDataDir() {
            called.add("getDataDir");
            return fileDir == null ? null : new File(fileDir);
        }

        @Override
        public synchronized PackageManager getPackageManager() {
            called.add("getPackageManager");
            return super.getPackageManager();
        }
    }

    private RuntimeContextChild() {
    }

    private static String orNull(String argument) {
        return argument.equals("-") ? null : argument;
    }

    public static void main(String[] args) {
        RecordingContext context = new RecordingContext();
        context.packageName = "com.qv.risk.child";
        context.fileDir = orNull(args[1]);
        context.dataDir = orNull(args[2]);
        context.packageResourcePath = orNull(args[3]);
        String source = args[0];
        ActivityThread.current = source.equals("activity-thread") ? context : null;
        AppGlobals.initial = source.equals("app-globals") ? context : null;

        if (source.equals("given-after-none")) {
            System.out.println("first created=" + (d.e30eee1(null) != 0));
        }
        long handle = d.e30eee1(source.startsWith("given") ? context : null);
        if (handle != 0) {
            d.eda9fef(handle, "probe", "written to the data directory");
        }
        synchronized (context) {
            System.out.println("created=" + (handle != 0));
            System.out.println("called=" + String.join(",", context.called));
        }
        System.out.flush();
        System.exit(0);
    }
}
