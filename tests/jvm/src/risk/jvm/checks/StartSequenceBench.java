package risk.jvm.checks;

import android.content.Context;
import com.qv.mobile.risk.a.d;
import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import risk.jvm.RiskLog;
import risk.jvm.Sdk;

/**
 * Not a test: the host thread's time in the creation native "e30eee1" with the environment checks
 * and without them (RISK_ENVIRONMENT_CHECKS=off), each sample a fresh JVM, the two kinds taking
 * turns in one run. Prints the medians and the quartiles of the wall time and the thread's CPU
 * time. Arguments: LIBRARY [ROUNDS].
 */
public final class StartSequenceBench {
    private static final Pattern SAMPLE = Pattern.compile("wallNs=(\\d+) cpuNs=(\\d+)");

    private StartSequenceBench() {
    }

    /** One fresh JVM: the creation, timed on the calling thread; then the first pass is let end. */
    public static final class Child {
        private Child() {
        }

        public static void main(String[] args) throws InterruptedException {
            ThreadMXBean threads = ManagementFactory.getThreadMXBean();
            d.e63ee40(0);  // the library is loaded and its natives registered before the clock starts
            Context context = new Context();
            long cpu = threads.getCurrentThreadCpuTime();
            long start = System.nanoTime();
            long handle = d.e30eee1(context);
            long wall = System.nanoTime() - start;
            cpu = threads.getCurrentThreadCpuTime() - cpu;
            long deadline = System.currentTimeMillis() + 30000;
            while (RiskLog.count('D', Sdk.FIRST_CHECKS_DONE) == 0 && System.currentTimeMillis() < deadline) {
                Thread.sleep(5);
            }
            System.out.println(handle != 0 ? "wallNs=" + wall + " cpuNs=" + cpu : "created=false");
            System.exit(0);
        }
    }

    private static long[] sample(String library, boolean checks) throws IOException, InterruptedException {
        Path work = Files.createTempDirectory("risk-creation-bench");
        try {
            Files.createDirectories(work.resolve("data"));
            List<String> command = List.of(Paths.get(System.getProperty("java.home"), "bin", "java").toString(),
                    "-Drisk.library=" + library, "-Drisk.data.dir=" + work.resolve("data"),
                    "-Drisk.host.store=" + work.resolve("host-stores.properties"), "-Drisk.work.dir=" + work,
                    "-cp", System.getProperty("java.class.path"), Child.class.getName());
            ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true)
                    .redirectOutput(work.resolve("output.txt").toFile());
            builder.environment().put("RISK_LOG_FILE", work.resolve("risk.log").toString());
            builder.environment().put("RISK_SYSTEM_PROPERTIES", work.resolve("system.properties").toString());
            if (!checks) builder.environment().put("RISK_ENVIRONMENT_CHECKS", "off");
            Process process = builder.start();
            if (!process.waitFor(60, TimeUnit.SECONDS)) {
                process.destroyForcibly().waitFor();
                throw new IllegalStateException("the child did not end");
            }
            String output = new String(Files.readAllBytes(work.resolve("output.txt")), StandardCharsets.UTF_8);
            Matcher matcher = SAMPLE.matcher(output);
            if (!matcher.find()) throw new IllegalStateException("no sample in:\n" + output);
            return new long[] {Long.parseLong(matcher.group(1)), Long.parseLong(matcher.group(2))};
        } finally {
            try (var paths = Files.walk(work)) {
                paths.sorted(Collections.reverseOrder()).forEach(path -> path.toFile().delete());
            }
        }
    }

    private static String quartiles(List<Long> values) {
        List<Long> sorted = new ArrayList<>(values);
        Collections.sort(sorted);
        int n = sorted.size();
        return String.format("%6.0f µs (%4.0f–%4.0f)", sorted.get(n / 2) / 1e3, sorted.get(n / 4) / 1e3,
                sorted.get((3 * n) / 4) / 1e3);
    }

    public static void main(String[] args) throws Exception {
        String library = args[0];
        int rounds = args.length > 1 ? Integer.parseInt(args[1]) : 21;
        List<Long> wallOn = new ArrayList<>(), cpuOn = new ArrayList<>();
        List<Long> wallOff = new ArrayList<>(), cpuOff = new ArrayList<>();
        sample(library, true);  // warms the file cache, not counted
        for (int round = 0; round < rounds; round++) {
            for (int turn = 0; turn < 2; turn++) {
                boolean checks = (round + turn) % 2 == 0;
                long[] times = sample(library, checks);
                (checks ? wallOn : wallOff).add(times[0]);
                (checks ? cpuOn : cpuOff).add(times[1]);
            }
        }
        System.out.println("\"e30eee1\" on the host thread, " + rounds + " fresh JVMs each, median (quartiles):");
        System.out.println("  with the checks     wall " + quartiles(wallOn) + "   cpu " + quartiles(cpuOn));
        System.out.println("  without the checks  wall " + quartiles(wallOff) + "   cpu " + quartiles(cpuOff));
        double addedWall = (median(wallOn) - median(wallOff)) / 1e3;
        double addedCpu = (median(cpuOn) - median(cpuOff)) / 1e3;
        System.out.println(String.format("  the checks add      wall %6.0f µs   cpu %6.0f µs   (goal: at most 500 µs: %s)",
                addedWall, addedCpu, addedWall <= 500 && addedCpu <= 500 ? "met" : "NOT MET"));
    }

    private static long median(List<Long> values) {
        List<Long> sorted = new ArrayList<>(values);
        Collections.sort(sorted);
        return sorted.get(sorted.size() / 2);
    }
}
