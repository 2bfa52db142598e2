package risk.jvm;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.regex.Pattern;

/**
 * Runs a main class in a second JVM of the same test: same class path, library, data directory,
 * host store file and environment (so also the same log and property files), checked JNI.
 * For what a later process must see, for example stored values.
 */
public final class ChildJvm {
    public static final long TIMEOUT_SECONDS = 120;
    /** What the checked runtime prints about a JNI fault. */
    public static final Pattern JNI_WARNING =
            Pattern.compile("WARNING in native method|WARNING: JNI|FATAL ERROR in native method");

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
    }

    private ChildJvm() {
    }

    public static Result run(Class<?> mainClass, String... args) throws IOException, InterruptedException {
        return run(Collections.emptyMap(), mainClass, args);
    }

    /** The same, with these variables set in the child's environment (a device fixture, say). */
    public static Result run(Map<String, String> environment, Class<?> mainClass, String... args)
            throws IOException, InterruptedException {
        return run(environment, "", mainClass.getName(), args);
    }

    /** A main class by name, with `extraClassPath` (classes the test made) after the test's own. */
    public static Result run(Map<String, String> environment, String extraClassPath, String mainClass,
            String... args) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        command.add("-Xcheck:jni");
        for (String name : System.getProperties().stringPropertyNames()) {
            if (name.startsWith("risk.")) {
                command.add("-D" + name + "=" + System.getProperty(name));
            }
        }
        command.add("-cp");
        String classPath = System.getProperty("java.class.path");
        command.add(extraClassPath.isEmpty() ? classPath : classPath + java.io.File.pathSeparator + extraClassPath);
        command.add(mainClass);
        command.addAll(Arrays.asList(args));
        // The output goes to a file, so that a child that hangs still meets the time limit.
        String work = System.getProperty("risk.work.dir");
        Path outputFile = work != null ? Files.createTempFile(Paths.get(work), "child-jvm", ".txt")
                : Files.createTempFile("child-jvm", ".txt");
        try {
            ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true)
                    .redirectOutput(outputFile.toFile());
            builder.environment().putAll(environment);
            Process process = builder.start();
            process.getOutputStream().close();
            if (!process.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS)) {
                process.destroyForcibly().waitFor();
                throw new IllegalStateException("child JVM did not end: " + command);
            }
            return new Result(process.exitValue(), new String(Files.readAllBytes(outputFile), StandardCharsets.UTF_8));
        } finally {
            Files.deleteIfExists(outputFile);
        }
    }
}
