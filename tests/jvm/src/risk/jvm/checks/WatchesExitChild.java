package risk.jvm.checks;

import android.content.Context;
import android.os.Debug;
import java.nio.file.Files;
import java.nio.file.Paths;

/**
 * A JVM with every watch running that then leaves its main method: it prints "leaving MS" (the
 * wall clock) and ends without System.exit, so it ends only when nothing holds it.
 */
public final class WatchesExitChild {
    private WatchesExitChild() {
    }

    public static void main(String[] args) throws Exception {
        Context context = new Context();
        context.packageName = args[0];
        CheckEvents.start(context);
        if (!Waiting.until(() -> MemoryFiles.watchingMemory() && Debug.queries.get() > 0 && socketListed(args[0]))) {
            System.out.println("the watches did not start");
            return;
        }
        System.out.println("leaving " + System.currentTimeMillis());
    }

    /** The identity socket thread listens on the package's socket. */
    static boolean socketListed(String packageName) throws Exception {
        return Files.readString(Paths.get("/proc/net/unix")).contains("@" + packageName + ".instance");
    }
}
