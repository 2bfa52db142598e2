package risk.jvm;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.Properties;

/**
 * The host's key-value stores A, B and C, kept in the properties file named by the system
 * property risk.host.store, so that a later JVM of the same test sees them. Keys are written as
 * "A/name", "B/name" and "C/store/name".
 */
public final class HostStores {
    private static Properties entries;

    private HostStores() {
    }

    /** Default answer of a store method; null for any other method. */
    static Object handle(String method, Object[] args) {
        switch (method) {
            case "faeaeb3": put("A/" + args[0], (String) args[1]); return null;
            case "f39995a": put("A/" + args[0], null); return null;
            case "f6a78aa": return get("A/" + args[0]);
            case "f74d83b": put("B/" + args[0], (String) args[1]); return null;
            case "f3f5864": put("B/" + args[0], null); return null;
            case "f4e8f2b": return get("B/" + args[0]);
            case "f01ef2c": put("C/" + args[2] + "/" + args[0], (String) args[1]); return null;
            case "fac9c7d": put("C/" + args[1] + "/" + args[0], null); return null;
            case "f6eadf3": return get("C/" + args[1] + "/" + args[0]);
            default: return null;
        }
    }

    /** The stored value, or null. */
    public static synchronized String get(String key) {
        return load().getProperty(key);
    }

    /** Stores the value (null removes the key) and writes the file. */
    public static synchronized void put(String key, String value) {
        Properties all = load();
        if (value == null) {
            all.remove(key);
        } else {
            all.setProperty(key, value);
        }
        save(all);
    }

    /** Forgets every entry, also in the file. */
    public static synchronized void clear() {
        entries = new Properties();
        save(entries);
    }

    /** A copy of every entry. */
    public static synchronized Properties snapshot() {
        Properties copy = new Properties();
        copy.putAll(load());
        return copy;
    }

    private static Path file() {
        String name = System.getProperty("risk.host.store");
        return name == null || name.isEmpty() ? null : Paths.get(name);
    }

    private static Properties load() {
        if (entries != null) {
            return entries;
        }
        entries = new Properties();
        Path path = file();
        if (path != null && Files.exists(path)) {
            try (InputStream in = Files.newInputStream(path)) {
                entries.load(in);
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        }
        return entries;
    }

    private static void save(Properties all) {
        Path path = file();
        if (path == null) {
            return;
        }
        try {
            Path temporary = path.resolveSibling(path.getFileName() + ".tmp");
            try (OutputStream out = Files.newOutputStream(temporary)) {
                all.store(out, null);
            }
            Files.move(temporary, path, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
