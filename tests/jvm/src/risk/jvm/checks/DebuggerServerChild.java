package risk.jvm.checks;

import android.content.Context;
import java.io.IOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import risk.jvm.token.TokenServer;

/**
 * The JVM of the server test, inside namespaces of its own where a process named like an
 * instrumentation server runs: it listens on that tool's usual port ARG1 on 127.0.0.1, answering
 * whatever a connection sends first with ARG2 ("-": a plain listener that says nothing), waits
 * for the events "type/code" ARG3... and one second more, and prints every event delivered
 * ("delivered 1/13") and the event history of a token request ("history [...]").
 */
public final class DebuggerServerChild {
    private DebuggerServerChild() {
    }

    public static void main(String[] args) throws Exception {
        try (ServerSocket listener = new ServerSocket(Integer.parseInt(args[0]), 1, InetAddress.getByName("127.0.0.1"))) {
            System.out.println("listening on " + listener.getLocalSocketAddress());
            String answer = args[1].equals("-") ? null : args[1].replace("\\r\\n", "\r\n");
            Thread answering = new Thread(() -> serve(listener, answer));
            answering.setDaemon(true);
            answering.start();
            long handle = CheckEvents.start(new Context());
            long deadline = System.currentTimeMillis() + 2 * CheckEvents.WAIT_MS;
            for (int i = 2; i < args.length; i++) {
                while (!CheckEvents.delivered().contains(args[i]) && System.currentTimeMillis() < deadline) {
                    Thread.sleep(20);
                }
            }
            Thread.sleep(1000);  // the port part of the round follows its process part
            for (String event : CheckEvents.delivered()) {
                System.out.println("delivered " + event);
            }
            try (TokenServer server = TokenServer.start()) {
                System.out.println("history " + CheckEvents.history(server, handle));
            }
        }
    }

    /** Answers each connection's first bytes (or holds it silently) until the listener closes. */
    private static void serve(ServerSocket listener, String answer) {
        while (!listener.isClosed()) {
            try (Socket connection = listener.accept()) {
                connection.setSoTimeout(1000);
                byte[] request = new byte[64];
                if (connection.getInputStream().read(request) > 0 && answer != null) {
                    OutputStream out = connection.getOutputStream();
                    out.write(answer.getBytes(StandardCharsets.US_ASCII));
                    out.flush();
                }
            } catch (IOException e) {
                // the next connection, or the listener's end
            }
        }
    }
}
