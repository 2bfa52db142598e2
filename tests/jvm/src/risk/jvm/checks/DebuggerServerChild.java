package risk.jvm.checks;

import android.content.Context;
import java.net.InetAddress;
import java.net.ServerSocket;
import risk.jvm.token.TokenServer;

/**
 * The JVM of the server test, inside namespaces of its own where a process named like an
 * instrumentation server runs: it listens on that tool's usual port ARG1 on 127.0.0.1, waits for
 * the events "type/code" ARG2... and prints every event delivered ("delivered 1/13") and the
 * event history of a token request ("history [...]").
 */
public final class DebuggerServerChild {
    private DebuggerServerChild() {
    }

    public static void main(String[] args) throws Exception {
        try (ServerSocket listener = new ServerSocket(Integer.parseInt(args[0]), 1, InetAddress.getByName("127.0.0.1"))) {
            System.out.println("listening on " + listener.getLocalSocketAddress());
            long handle = CheckEvents.start(new Context());
            long deadline = System.currentTimeMillis() + 2 * CheckEvents.WAIT_MS;
            for (int i = 1; i < args.length; i++) {
                while (!CheckEvents.delivered().contains(args[i]) && System.currentTimeMillis() < deadline) {
                    Thread.sleep(20);
                }
            }
            for (String event : CheckEvents.delivered()) {
                System.out.println("delivered " + event);
            }
            try (TokenServer server = TokenServer.start()) {
                System.out.println("history " + CheckEvents.history(server, handle));
            }
        }
    }
}
