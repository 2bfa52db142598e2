package risk.jvm.reliability;

import com.qv.mobile.risk.a.d;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicLong;
import risk.jvm.Host;
import risk.jvm.Sdk;

/**
 * A later process whose host threads report events as fast as they can for a while (each
 * delivery attaches to the VM and calls the host, so the dispatch thread falls behind), then
 * reports one more and waits for its delivery. Prints the figures.
 */
public final class EventFloodChild {
    static final int THREADS = 32;

    private EventFloodChild() {
    }

    /** A line of /proc/self/status in kB. */
    static long statusKb(String name) throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
            if (line.startsWith(name + ":")) {
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        }
        throw new IOException("no " + name + " in /proc/self/status");
    }

    public static void main(String[] args) throws Exception {
        long floodMs = Long.parseLong(args[0]);
        long handle = Sdk.handle();
        d.e0ba741(handle, "flood-app");
        d.e9cb1c6(handle);
        long before = statusKb("VmRSS");

        AtomicLong reports = new AtomicLong();
        long deadline = System.currentTimeMillis() + floodMs;
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < THREADS; t++) {
            // Every other report repeats one event; the others cycle through distinct ones.
            String repeated = "thread " + t;
            String[] distinct = new String[1000];
            for (int i = 0; i < distinct.length; i++) {
                distinct[i] = "thread " + t + " event " + i;
            }
            Thread thread = new Thread(() -> {
                long made = 0;
                for (int i = 0; System.currentTimeMillis() < deadline; i++) {
                    d.e513ceb(2, 20, i % 2 == 0 ? repeated : distinct[(i / 2) % distinct.length]);
                    made++;
                }
                reports.addAndGet(made);
            });
            threads.add(thread);
            thread.start();
        }
        for (Thread thread : threads) {
            thread.join();
        }
        long after = statusKb("VmRSS");
        System.out.println("REPORTS=" + reports.get());
        System.out.println("DELIVERIES=" + Host.callCount("f4887c4"));
        System.out.println("RSS_GROWTH_KB=" + (after - before));
        System.out.println("RSS_KB=" + before + " -> " + after);

        // What is left in the queue goes out, then a new event follows it.
        d.e513ceb(2, 99, "after the flood");
        long wait = System.currentTimeMillis() + 60000;
        boolean delivered = false;
        while (!delivered && System.currentTimeMillis() < wait) {
            for (Host.Call call : Host.calls("f4887c4")) {
                delivered |= (Integer) call.arg(1) == 2 && (Integer) call.arg(2) == 99;
            }
            Thread.sleep(20);
        }
        System.out.println("DELIVERED_AFTER=" + delivered);
    }
}
