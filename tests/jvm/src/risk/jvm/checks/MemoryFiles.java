package risk.jvm.checks;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;

/** What this JVM holds as the kernel lists it: descriptors, threads, mappings. */
final class MemoryFiles {
    private MemoryFiles() {
    }

    /** The targets of this process's descriptors ("anon_inode:inotify", "socket:[123]", paths). */
    static List<String> descriptorTargets() throws IOException {
        List<String> targets = new ArrayList<>();
        for (Path descriptor : entries("/proc/self/fd")) {
            try {
                targets.add(Files.readSymbolicLink(descriptor).toString());
            } catch (IOException closedMeanwhile) {
                // the listing's own descriptor among them
            }
        }
        return targets;
    }

    /** The memory watch holds its inotify descriptor while it watches. */
    static boolean watchingMemory() throws IOException {
        return descriptorTargets().contains("anon_inode:inotify");
    }

    /** The name (comm) of each of this process's threads, by thread id. */
    static List<String[]> threads() throws IOException {
        List<String[]> threads = new ArrayList<>();
        for (Path thread : entries("/proc/self/task")) {
            try {
                threads.add(new String[] {thread.getFileName().toString(), Files.readString(thread.resolve("comm")).trim()});
            } catch (IOException endedMeanwhile) {
                // not counted
            }
        }
        return threads;
    }

    /** The id of the thread of that name, or -1. */
    static long threadNamed(String name) throws IOException {
        for (String[] thread : threads()) {
            if (thread[1].equals(name)) {
                return Long.parseLong(thread[0]);
            }
        }
        return -1;
    }

    /** The start of this process's first readable mapping. */
    static long readableAddress() throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/maps"))) {
            String[] fields = line.split("\\s+");
            if (fields[1].startsWith("r")) {
                return Long.parseUnsignedLong(fields[0].substring(0, fields[0].indexOf('-')), 16);
            }
        }
        throw new IOException("no readable mapping");
    }

    private static List<Path> entries(String directory) throws IOException {
        try (Stream<Path> listing = Files.list(Paths.get(directory))) {
            return listing.collect(java.util.stream.Collectors.toList());
        }
    }
}
