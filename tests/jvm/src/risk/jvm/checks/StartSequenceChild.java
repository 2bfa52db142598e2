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
 * and are still attached from native code ("attached=NAME,..."), then "mainEndsAt=MS". Its main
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
        for (Thread thread : attachedNatives()) {
            if (!before.contains(thread)) attached.add(thread.getName());
        }
        System.out.println("attached=" + String.join(",", attached));
        System.out.println("mainEndsAt=" + System.currentTimeMillis());
        System.out.flush();
    }
}
