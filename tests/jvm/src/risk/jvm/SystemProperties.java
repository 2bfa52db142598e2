package risk.jvm;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.LinkedHashMap;
import java.util.Map;

/**
 * The device's system properties as the library sees them: name=value lines of the file named
 * by RISK_SYSTEM_PROPERTIES. Every change rewrites the file, which the library notices.
 * Values are bytes, so that a test can also hand the library text that is not UTF-8.
 */
public final class SystemProperties {
    private static final Map<String, byte[]> values = new LinkedHashMap<>();

    private SystemProperties() {
    }

    public static synchronized void set(String name, String value) {
        setBytes(name, value.getBytes(StandardCharsets.UTF_8));
    }

    public static synchronized void setBytes(String name, byte[] value) {
        values.put(name, value.clone());
        write();
    }

    public static synchronized void remove(String name) {
        values.remove(name);
        write();
    }

    public static synchronized void clear() {
        values.clear();
        write();
    }

    private static void write() {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (Map.Entry<String, byte[]> entry : values.entrySet()) {
            out.writeBytes(entry.getKey().getBytes(StandardCharsets.UTF_8));
            out.write('=');
            out.writeBytes(entry.getValue());
            out.write('\n');
        }
        Path path = file();
        try {
            Path temporary = path.resolveSibling(path.getFileName() + ".tmp");
            Files.write(temporary, out.toByteArray());
            Files.move(temporary, path, java.nio.file.StandardCopyOption.REPLACE_EXISTING,
                    java.nio.file.StandardCopyOption.ATOMIC_MOVE);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    public static Path file() {
        String name = System.getenv("RISK_SYSTEM_PROPERTIES");
        if (name == null || name.isEmpty()) {
            throw new IllegalStateException("RISK_SYSTEM_PROPERTIES is not set");
        }
        return Paths.get(name);
    }
}
