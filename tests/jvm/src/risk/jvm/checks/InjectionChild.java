package risk.jvm.checks;

import android.content.pm.PackageManager;
import com.qv.mobile.risk.a.d;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import risk.jvm.ChildJvm;
import risk.jvm.Host;
import risk.jvm.Sdk;
import risk.jvm.token.TokenServer;

/**
 * A process of the injection watch and library scan tests, run in a JVM of its own (the checks
 * run once per process). Its main loads the libraries of BEFORE, creates the SDK, loads those of
 * AFTER, enables delivery, waits for the deliveries it is told to expect (each as often as
 * listed), asks the server for a token with the user parameter "case" (so that the server
 * records the event history) and
 * prints "before-switch=N", "delivered=TYPE/CODE,..." and "packageQueries=N".
 * Arguments: SERVER_URL CASE PRIVACY_MASK PACKAGES BEFORE AFTER EXPECTED, each list
 * comma-separated or "-".
 */
public final class InjectionChild {
    static final String APP = "injection-app";

    /** The fixture library of the checks' C++ tests, built with them. */
    static Path fixtureLibrary() {
        return Paths.get(System.getenv("RISK_INJECTION_FIXTURE"));
    }

    /** The classes of a hooking framework's stand-in bridge, kept off the tests' class path. */
    static String frameworkClasses() {
        return System.getenv("RISK_FRAMEWORK_CLASSES");
    }

    /** A copy of the fixture library at `path`: another library for the loader. */
    static Path fixtureCopy(Path path) throws IOException {
        Files.createDirectories(path.getParent());
        return Files.copy(fixtureLibrary(), path, java.nio.file.StandardCopyOption.REPLACE_EXISTING);
    }

    /** What one child is given and what it left. */
    static final class Run {
        final String caseName;
        long privacyMask;
        String packages = "-";
        final List<String> before = new ArrayList<>();
        final List<String> after = new ArrayList<>();
        final List<String> expected = new ArrayList<>();
        final Map<String, String> environment = new HashMap<>();
        /** System properties of the child that replace the test JVM's ("risk.data.dir", ...). */
        final Map<String, String> properties = new HashMap<>();
        String extraClassPath;

        int exitCode;
        String output = "";

        Run(String caseName) {
            this.caseName = caseName;
        }

        /** The child's printed value of `name`. */
        String printed(String name) {
            Matcher matcher = Pattern.compile("(?m)^" + Pattern.quote(name) + "=(.*)$").matcher(output);
            return matcher.find() ? matcher.group(1) : null;
        }

        List<String> delivered() {
            String list = printed("delivered");
            return list == null || list.isEmpty() ? new ArrayList<>() : Arrays.asList(list.split(","));
        }

        @Override
        public String toString() {
            return caseName + ": exit " + exitCode + "\n" + output;
        }
    }

    private static String listArgument(List<String> items) {
        return items.isEmpty() ? "-" : String.join(",", items);
    }

    /** Runs the child and checks that it ended cleanly, without a JNI warning or sanitizer report. */
    static Run run(TokenServer server, Run run) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        command.add("-Xcheck:jni");
        Map<String, String> properties = new HashMap<>();
        for (String name : System.getProperties().stringPropertyNames()) {
            if (name.startsWith("risk.")) properties.put(name, System.getProperty(name));
        }
        properties.putAll(run.properties);
        properties.forEach((name, value) -> command.add("-D" + name + "=" + value));
        String classPath = System.getProperty("java.class.path");
        command.add("-cp");
        command.add(run.extraClassPath == null ? classPath : classPath + ":" + run.extraClassPath);
        command.add(InjectionChild.class.getName());
        command.addAll(Arrays.asList(server.baseUrl(), run.caseName, Long.toString(run.privacyMask), run.packages,
                listArgument(run.before), listArgument(run.after), listArgument(run.expected)));
        Path outputFile = Files.createTempFile(Paths.get(System.getProperty("risk.work.dir")), "injection-child", ".txt");
        try {
            ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true)
                    .redirectOutput(outputFile.toFile());
            builder.environment().putAll(run.environment);
            Process process = builder.start();
            process.getOutputStream().close();
            if (!process.waitFor(ChildJvm.TIMEOUT_SECONDS, TimeUnit.SECONDS)) {
                process.destroyForcibly().waitFor();
                throw new IllegalStateException("child JVM did not end: " + command);
            }
            run.exitCode = process.exitValue();
            run.output = new String(Files.readAllBytes(outputFile), StandardCharsets.UTF_8);
        } finally {
            Files.deleteIfExists(outputFile);
        }
        if (run.exitCode != 0 || ChildJvm.JNI_WARNING.matcher(run.output).find()
                || SANITIZER.matcher(run.output).find()) {
            throw new AssertionError("the child failed or was warned about: " + run);
        }
        return run;
    }

    private static final Pattern SANITIZER = Pattern.compile(
            "ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|runtime error:");

    private static List<String> list(String argument) {
        return argument.equals("-") ? new ArrayList<>() : Arrays.asList(argument.split(","));
    }

    private static List<String> deliveries() {
        List<String> seen = new ArrayList<>();
        for (Host.Call call : Host.calls("f4887c4")) {
            seen.add(call.arg(1) + "/" + call.arg(2));
        }
        return seen;
    }

    /** Whether `seen` holds every item of `expected` as often as `expected` does. */
    private static boolean containsEach(List<String> seen, List<String> expected) {
        for (String item : expected) {
            if (java.util.Collections.frequency(seen, item) < java.util.Collections.frequency(expected, item)) return false;
        }
        return true;
    }

    public static void main(String[] args) throws Exception {
        String serverUrl = args[0];
        String caseName = args[1];
        d.e63ee40(Long.parseLong(args[2]));  // loads the library too
        PackageManager.installed.addAll(list(args[3]));
        for (String library : list(args[4])) {
            System.load(library);
        }
        long handle = Sdk.handle();
        if (handle == 0) {
            System.out.println("created=false");
            System.exit(1);
        }
        for (String library : list(args[5])) {
            System.load(library);
        }
        d.e0ba741(handle, APP);
        System.out.println("before-switch=" + Host.callCount("f4887c4"));
        d.e9cb1c6(handle);
        List<String> expected = list(args[6]);
        long deadline = System.currentTimeMillis() + 10000;
        while (!containsEach(deliveries(), expected) && System.currentTimeMillis() < deadline) {
            Thread.sleep(10);
        }
        d.e19e709(handle, APP, new String[] {"KEY_URL", serverUrl, "PRIVATE_CLEAR_TOKEN", "clear", "case", caseName});
        System.out.println("delivered=" + String.join(",", deliveries()));
        System.out.println("packageQueries=" + PackageManager.packageQueries.get());
        System.out.flush();
        System.exit(0);
    }
}
