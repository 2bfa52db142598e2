package risk.jvm.reliability;

import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicLong;
import org.junit.Test;
import risk.jvm.Host;
import risk.jvm.RiskLog;
import risk.jvm.Sdk;

/**
 * Many host threads reporting events faster than the dispatch thread can deliver them (each
 * delivery attaches to the VM and calls the host): the native queue stays bounded, the drops
 * are logged at most once a second, and delivery goes on afterwards.
 */
public class EventFloodTest {
    private static final int THREADS = 32;
    private static final long FLOOD_MS = 4000;
    /** Far above what a bounded queue and the host's records of the deliveries take. */
    private static final long MAX_GROWTH_KB = 160 * 1024;

    /** A line of /proc/self/status in kB. */
    static long statusKb(String name) throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
            if (line.startsWith(name + ":")) {
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        }
        throw new IOException("no " + name + " in /proc/self/status");
    }

    /** The sanitizers' runtimes, preloaded into the JVM, keep memory of their own. */
    static boolean sanitized() {
        String preload = System.getenv("LD_PRELOAD");
        return preload != null && !preload.isEmpty();
    }

    @Test
    public void floodStaysBoundedAndDeliveryGoesOn() throws Exception {
        long handle = Sdk.handle();
        d.e0ba741(handle, "flood-app");
        d.e9cb1c6(handle);
        long before = statusKb("VmRSS");

        AtomicLong reports = new AtomicLong();
        long deadline = System.currentTimeMillis() + FLOOD_MS;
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
        long growthKb = after - before;
        System.out.println("flood: " + reports.get() + " reports, " + Host.callCount("f4887c4")
                + " deliveries, RSS " + before + " -> " + after + " kB, peak " + statusKb("VmHWM") + " kB");

        int dropLines = RiskLog.count('W', "report queue full");
        assertTrue("drops logged", dropLines >= 1);
        assertTrue(dropLines + " drop lines in " + FLOOD_MS + " ms", dropLines <= FLOOD_MS / 1000 + 1);
        if (!sanitized()) {
            assertTrue("RSS grew by " + growthKb + " kB", growthKb < MAX_GROWTH_KB);
        }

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
        assertTrue("the event after the flood was delivered", delivered);
    }
}
