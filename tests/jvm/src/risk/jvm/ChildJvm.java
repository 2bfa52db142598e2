package risk.jvm;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.regex.Pattern;

/**
 * Runs a main class in a second JVM of the same test: same class path, library, data directory,
 * host store file and environment (so also the same log and property files), checked JNI.
 * For what a later process must see, for example stored values. {@link Launch} starts it under
 * a command of its own (another uid, other namespaces) or with changed environment variables.
 */
public final class ChildJvm {
    public static final long TIMEOUT_SECONDS = 120;
    /** What the checked runtime prints about a JNI fault. */
    public static final Pattern JNI_WARNING =
            Pattern.compile("WARNING in native method|WARNING: JNI|FATAL ERROR in native method");
    /** What the sanitizers print about a fault (the sanitizer test stages preload them into children too). */
    public static final Pattern SANITIZER_REPORT =
            Pattern.compile("ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|runtime error:");

    /** Exit code and combined output of the child. */
    public static final class Result {
        public final int exitCode;
        public final String output;

        Result(int exitCode, String output) {
            this.exitCode = exitCode;
            this.output = output;
        }

        public boolean hasJniWarning() {
            return JNI_WARNING.matcher(output).find();
        }

        public boolean hasSanitizerReport() {
            return SANITIZER_REPORT.matcher(output).find();
        }
    }

    /**
     * How the child starts beyond the defaults: a command the JVM runs under ("setpriv", ...;
     * its last argument is followed by the java command) and environment variables to set.
     */
    public static final class Launch {
        private final List<String> command = new ArrayList<>();
        private final Map<String, String> environment = new LinkedHashMap<>();
        private final List<String> jvmOptions = new ArrayList<>();
        private String extraClassPath = "";
        private String wholeClassPath;

        public Launch under(String... prefix) {
            command.addAll(Arrays.asList(prefix));
            return this;
        }

        public Launch environment(String name, String value) {
            environment.put(name, value);
            return this;
        }

        /** Options of the child's JVM ("-Xmx96m", ...). */
        public Launch jvmOptions(String... options) {
            jvmOptions.addAll(Arrays.asList(options));
            return this;
        }

        /** Classes the test made, after the test's own class path. */
        public Launch classPath(String extra) {
            extraClassPath = extra;
            return this;
        }

        /** The child's whole class path instead of the test's (a shrunk jar, say). */
        public Launch onlyClassPath(String path) {
            wholeClassPath = path;
            return this;
        }
    }

    private ChildJvm() {
    }

    public static Result run(Class<?> mainClass, String... args) throws IOException, InterruptedException {
        return run(new Launch(), mainClass, args);
    }

    /** With these variables set in the child's environment (a device fixture, say). */
    public static Result run(Map<String, String> environment, Class<?> mainClass, String... args)
            throws IOException, InterruptedException {
        Launch launch = new Launch();
        environment.forEach(launch::environment);
        return run(launch, mainClass, args);
    }

    public static Result run(Launch launch, Class<?> mainClass, String... args) throws IOException, InterruptedException {
        return run(launch, mainClass.getName(), args);
    }

    /** A main class by name (one of the classes `launch` adds to the class path, say). */
    public static Result run(Launch launch, String mainClass, String... args) throws IOException, InterruptedException {
        // The output goes to a file, so that a child that hangs still meets the time limit.
        String work = System.getProperty("risk.work.dir");
        Path outputFile = work != null ? Files.createTempFile(Paths.get(work), "child-jvm", ".txt")
                : Files.createTempFile("child-jvm", ".txt");
        try {
            Process process = start(launch, outputFile, mainClass, args);
            if (!process.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS)) {
                process.destroyForcibly().waitFor();
                throw new IllegalStateException("child JVM did not end: " + mainClass);
            }
            return new Result(process.exitValue(), new String(Files.readAllBytes(outputFile), StandardCharsets.UTF_8));
        } finally {
            Files.deleteIfExists(outputFile);
        }
    }

    /** The same child, handed back running, its output going to `output`: for tests that kill it. */
    public static Process start(Launch launch, Path output, Class<?> mainClass, String... args) throws IOException {
        return start(launch, output, mainClass.getName(), args);
    }

    private static Process start(Launch launch, Path output, String mainClass, String... args) throws IOException {
        List<String> command = new ArrayList<>(launch.command);
        Map<String, String> environment = new LinkedHashMap<>(System.getenv());
        environment.putAll(launch.environment);
        // Preloaded sanitizer runtimes are for the JVM alone, not for the commands before it.
        String preload = environment.remove("LD_PRELOAD");
        if (preload != null && !launch.command.isEmpty()) {
            command.addAll(Arrays.asList("env", "LD_PRELOAD=" + preload));
        } else if (preload != null) {
            environment.put("LD_PRELOAD", preload);
        }
        command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        command.add("-Xcheck:jni");
        command.addAll(launch.jvmOptions);
        for (String name : System.getProperties().stringPropertyNames()) {
            if (name.startsWith("risk.")) {
                command.add("-D" + name + "=" + System.getProperty(name));
            }
        }
        command.add("-cp");
        String classPath = launch.wholeClassPath != null ? launch.wholeClassPath : System.getProperty("java.class.path");
        command.add(launch.extraClassPath.isEmpty() ? classPath
                : classPath + java.io.File.pathSeparator + launch.extraClassPath);
        command.add(mainClass);
        command.addAll(Arrays.asList(args));
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(output.toFile());
        builder.environment().clear();
        builder.environment().putAll(environment);
        Process process = builder.start();
        process.getOutputStream().close();
        return process;
    }
}
