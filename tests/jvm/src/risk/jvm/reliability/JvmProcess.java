package risk.jvm.reliability;

import java.io.IOException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * A later process started as ChildJvm starts one (class path, library, data directory, host
 * stores, environment, checked JNI), with JVM options of its own, handed back running: for
 * tests that kill it or bound its Java heap.
 */
final class JvmProcess {
    private JvmProcess() {
    }

    static Process start(List<String> jvmOptions, Path output, Class<?> mainClass, String... args)
            throws IOException {
        List<String> command = new ArrayList<>();
        command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        command.add("-Xcheck:jni");
        command.addAll(jvmOptions);
        for (String name : System.getProperties().stringPropertyNames()) {
            if (name.startsWith("risk.")) {
                command.add("-D" + name + "=" + System.getProperty(name));
            }
        }
        command.add("-cp");
        command.add(System.getProperty("java.class.path"));
        command.add(mainClass.getName());
        command.addAll(Arrays.asList(args));
        Process process = new ProcessBuilder(command).redirectErrorStream(true)
                .redirectOutput(output.toFile()).start();
        process.getOutputStream().close();
        return process;
    }
}
