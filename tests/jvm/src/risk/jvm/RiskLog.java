package risk.jvm;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Collections;
import java.util.List;
import java.util.stream.Collectors;

/** The library's log lines ("W/Risk: message"), read from the file named by RISK_LOG_FILE. */
public final class RiskLog {
    private RiskLog() {
    }

    public static Path file() {
        String name = System.getenv("RISK_LOG_FILE");
        if (name == null || name.isEmpty()) {
            throw new IllegalStateException("RISK_LOG_FILE is not set");
        }
        return Paths.get(name);
    }

    /** Every line logged so far, oldest first. */
    public static List<String> lines() {
        Path path = file();
        if (!Files.exists(path)) {
            return Collections.emptyList();
        }
        try {
            return Files.readAllLines(path, StandardCharsets.ISO_8859_1);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** The lines of one priority letter (V, D, I, W, E, F) whose message contains the text. */
    public static List<String> find(char priority, String text) {
        String prefix = priority + "/Risk: ";
        return lines().stream()
                .filter(line -> line.startsWith(prefix) && line.contains(text))
                .collect(Collectors.toList());
    }

    /** How many lines of that priority contain the text. */
    public static int count(char priority, String text) {
        return find(priority, text).size();
    }

    /** Waits until such a line appears; false on timeout. */
    public static boolean await(char priority, String text, long timeoutMs) throws InterruptedException {
        long deadline = System.currentTimeMillis() + timeoutMs;
        while (count(priority, text) == 0) {
            if (System.currentTimeMillis() >= deadline) {
                return false;
            }
            Thread.sleep(20);
        }
        return true;
    }
}
