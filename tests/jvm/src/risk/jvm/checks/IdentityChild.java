package risk.jvm.checks;

import android.content.Context;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Comparator;
import java.util.stream.Stream;
import risk.jvm.ChildJvm;
import risk.jvm.token.TokenServer;

/**
 * A later process of the identity tests, possibly under another uid: it creates the SDK for the
 * package ARG1 with a data directory of its own, waits up to ARG3 ms for an event "type/code"
 * ARG2 ("-" for none), then prints every event delivered ("delivered 7/2"), and with ARG4
 * "history" the event history of a token request ("history [...]").
 */
public final class IdentityChild {
    private IdentityChild() {
    }

    /** A child under another uid (setpriv), with a log file it can write. */
    static ChildJvm.Launch runningAs(int uid) throws IOException {
        Path log = Files.createTempFile(Paths.get(System.getProperty("risk.work.dir", "/tmp")), "uid-" + uid, ".log");
        Files.setPosixFilePermissions(log, PosixFilePermissions.fromString("rw-rw-rw-"));
        return new ChildJvm.Launch()
                .under("setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups")
                .environment("RISK_LOG_FILE", log.toString());
    }

    public static void main(String[] args) throws Exception {
        System.clearProperty("risk.host.store");  // the parent's store file is not this uid's
        Path data = Files.createTempDirectory("identity-child");
        try {
            Context context = new Context();
            context.packageName = args[0];
            context.dataDir = data.toString();
            long handle = CheckEvents.start(context);
            long deadline = System.currentTimeMillis() + Long.parseLong(args[2]);
            while (!args[1].equals("-") && !CheckEvents.delivered().contains(args[1])
                    && System.currentTimeMillis() < deadline) {
                Thread.sleep(20);
            }
            if (args[1].equals("-")) {
                Thread.sleep(Long.parseLong(args[2]));
            }
            for (String event : CheckEvents.delivered()) {
                System.out.println("delivered " + event);
            }
            if (args.length > 3 && args[3].equals("history")) {
                try (TokenServer server = TokenServer.start()) {
                    System.out.println("history " + CheckEvents.history(server, handle));
                }
            }
        } finally {
            try (Stream<Path> files = Files.walk(data)) {
                files.sorted(Comparator.reverseOrder()).forEach(path -> path.toFile().delete());
            }
        }
    }
}
