package risk.jvm.checks;

import com.qv.mobile.risk.a.d;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import risk.jvm.Sdk;

/**
 * A process that creates the SDK with the package-query bit (so that a check thread calls Java),
 * lets the first pass of the checks end and prints the threads that joined the JVM meanwhile
 * (waiting up to 2 s for the first)
 * and are still attached from native code ("attached=NAME:daemon,..." or "NAME:user" for a
 * thread that keeps the JVM alive), then "mainEndsAt=MS". Its main
 * returns without System.exit while watch threads still run: the JVM must end by itself.
 */
public final class StartSequenceChild {
    private StartSequenceChild() {
    }

    /** Threads of the JVM that run no Java code: natives attached to it. */
    private static Set<Thread> attachedNatives() {
        Set<Thread> found = new HashSet<>();
        Thread.getAllStackTraces().forEach((thread, stack) -> {
            if (stack.length == 0) found.add(thread);
        });
        return found;
    }

    public static void main(String[] args) throws InterruptedException {
        d.e63ee40(512);
        Set<Thread> before = attachedNatives();
        long handle = Sdk.handle();
        System.out.println("created=" + (handle != 0));
        List<String> attached = new ArrayList<>();
        // The debugger watch attaches as its thread starts, which may come after the first pass.
        for (long deadline = System.currentTimeMillis() + 2000; attached.isEmpty()
                && System.currentTimeMillis() < deadline; Thread.sleep(20)) {
            for (Thread thread : attachedNatives()) {
                if (!before.contains(thread)) attached.add(thread.getName() + (thread.isDaemon() ? ":daemon" : ":user"));
            }
        }
        System.out.println("attached=" + String.join(",", attached));
        System.out.println("mainEndsAt=" + System.currentTimeMillis());
        System.out.flush();
    }
}
