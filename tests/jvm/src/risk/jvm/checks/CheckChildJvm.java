package risk.jvm.checks;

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
import risk.jvm.token.TokenServer;

/**
 * Runs {@link CheckChild} for one case, in a JVM of its own (the checks run once per process),
 * and reads what it left: the host's deliveries and the event history the server recorded.
 * A case may add environment variables, or run the child as another user through setpriv (then
 * the child's log, data and store files go to a directory that user can write).
 */
final class CheckChildJvm {
    /** One event of the history: type, code, text. */
    static final class HistoryEvent {
        final int type;
        final int code;
        final String text;

        HistoryEvent(int type, int code, String text) {
            this.type = type;
            this.code = code;
            this.text = text;
        }

        @Override
        public String toString() {
            return type + "/" + code + " " + text;
        }
    }

    /** What one child left. */
    static final class Result {
        final int exitCode;
        final String output;
        final List<String> delivered;
        final List<HistoryEvent> history;

        Result(int exitCode, String output, List<String> delivered, List<HistoryEvent> history) {
            this.exitCode = exitCode;
            this.output = output;
            this.delivered = delivered;
            this.history = history;
        }

        List<HistoryEvent> events(int type, int code) {
            List<HistoryEvent> found = new ArrayList<>();
            for (HistoryEvent event : history) {
                if (event.type == type && event.code == code) found.add(event);
            }
            return found;
        }

        boolean hasText(int type, int code, String text) {
            for (HistoryEvent event : events(type, code)) {
                if (event.text.contains(text)) return true;
            }
            return false;
        }

        boolean deliveredBeforeSwitch() {
            return !output.contains("before-switch=0\n");
        }

        @Override
        public String toString() {
            return "exit " + exitCode + ", delivered " + delivered + ", history " + history + "\n" + output;
        }
    }

    /** What sanitizers print about a fault; the runner checks its own JVM's output, each test its children's. */
    private static final Pattern SANITIZER = Pattern.compile(
            "ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|runtime error:");

    // Possessive, so that a long text does not recurse once per character.
    private static final Pattern EVENT = Pattern.compile(
            "\\{\"code\": (\\d+), \"event\": (\\d+), \"msg\": \"((?:[^\"\\\\]++|\\\\.)*+)\", \"ts\": -?\\d+\\}");

    private final TokenServer server;
    private final Map<String, String> environment = new HashMap<>();
    private String user;
    private Path userDirectory;
    private final List<String> prefix = new ArrayList<>();

    CheckChildJvm(TokenServer server) {
        this.server = server;
    }

    CheckChildJvm environment(String name, String value) {
        environment.put(name, value);
        return this;
    }

    /** Starts the child under a command (namespaces of its own, say), which ends by running the rest. */
    CheckChildJvm under(String... command) {
        prefix.addAll(Arrays.asList(command));
        return this;
    }

    /** Runs the child as `uid` (group the same) with no supplementary groups, its files in `directory`. */
    CheckChildJvm asUser(int uid, Path directory) {
        this.user = Integer.toString(uid);
        this.userDirectory = directory;
        return this;
    }

    Result run(String packagePath, String dataDirectory, String... mappedFiles) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        Map<String, String> variables = new HashMap<>(System.getenv());
        variables.putAll(environment);
        command.addAll(prefix);
        if (user != null) {
            command.addAll(Arrays.asList("setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups"));
        }
        // Preloaded libraries (sanitizer runtimes, a test's own) are for the JVM alone.
        String preload = variables.remove("LD_PRELOAD");
        if (preload != null) command.addAll(Arrays.asList("env", "LD_PRELOAD=" + preload));
        command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        command.add("-Xcheck:jni");
        for (String name : System.getProperties().stringPropertyNames()) {
            if (!name.startsWith("risk.") || (user != null && isPerProcessFile(name))) continue;
            command.add("-D" + name + "=" + System.getProperty(name));
        }
        if (user != null) {
            command.add("-Drisk.host.store=" + userDirectory.resolve("host-stores.properties"));
            command.add("-Drisk.work.dir=" + userDirectory);
        }
        command.add("-cp");
        command.add(System.getProperty("java.class.path"));
        command.add(CheckChild.class.getName());
        command.add(server.baseUrl());
        command.add(packagePath == null ? "-" : packagePath);
        command.add(dataDirectory == null ? "-" : dataDirectory);
        command.addAll(Arrays.asList(mappedFiles));

        Path work = Paths.get(System.getProperty("risk.work.dir"));
        Path outputFile = Files.createTempFile(work, "check-child", ".txt");
        try {
            ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true)
                    .redirectOutput(outputFile.toFile());
            builder.environment().clear();
            builder.environment().putAll(variables);
            if (user != null) {
                builder.environment().put("RISK_LOG_FILE", userDirectory.resolve("risk.log").toString());
            }
            int before = server.count();
            Process process = builder.start();
            process.getOutputStream().close();
            if (!process.waitFor(ChildJvm.TIMEOUT_SECONDS, TimeUnit.SECONDS)) {
                process.destroyForcibly().waitFor();
                throw new IllegalStateException("child JVM did not end: " + command);
            }
            String output = new String(Files.readAllBytes(outputFile), StandardCharsets.UTF_8);
            if (ChildJvm.JNI_WARNING.matcher(output).find() || SANITIZER.matcher(output).find()) {
                throw new AssertionError("JNI warning or sanitizer report in the child's output:\n" + output);
            }
            String history = server.count() > before ? TokenServer.field(server.last(), "K350") : null;
            return new Result(process.exitValue(), output, deliveries(output), parse(history));
        } finally {
            Files.deleteIfExists(outputFile);
        }
    }

    private static boolean isPerProcessFile(String property) {
        return property.equals("risk.host.store") || property.equals("risk.work.dir");
    }

    private static List<String> deliveries(String output) {
        Matcher matcher = Pattern.compile("delivered=(.*)\n").matcher(output);
        if (!matcher.find() || matcher.group(1).isEmpty()) return new ArrayList<>();
        return Arrays.asList(matcher.group(1).split(","));
    }

    /** The events of the history text as the server's record holds it (a JSON string, escaped once more). */
    private static List<HistoryEvent> parse(String escaped) {
        List<HistoryEvent> events = new ArrayList<>();
        if (escaped == null) return events;
        Matcher matcher = EVENT.matcher(unescape(escaped));
        while (matcher.find()) {
            events.add(new HistoryEvent(Integer.parseInt(matcher.group(2)), Integer.parseInt(matcher.group(1)),
                    unescape(matcher.group(3))));
        }
        return events;
    }

    /** JSON string escapes undone. */
    static String unescape(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c != '\\' || i + 1 == text.length()) {
                out.append(c);
                continue;
            }
            char next = text.charAt(++i);
            switch (next) {
                case 'n': out.append('\n'); break;
                case 't': out.append('\t'); break;
                case 'r': out.append('\r'); break;
                case 'b': out.append('\b'); break;
                case 'f': out.append('\f'); break;
                case 'u':
                    out.append((char) Integer.parseInt(text.substring(i + 1, i + 5), 16));
                    i += 4;
                    break;
                default: out.append(next);
            }
        }
        return out.toString();
    }
}
