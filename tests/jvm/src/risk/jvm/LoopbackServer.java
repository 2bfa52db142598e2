package risk.jvm;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.util.ArrayList;
import java.util.List;

/** A small HTTP server on 127.0.0.1 that answers every request with what the test chose. */
public final class LoopbackServer implements AutoCloseable {
    /** One request as the server saw it. */
    public static final class Request {
        public final String method;
        public final String pathAndQuery;
        public final byte[] body;

        Request(String method, String pathAndQuery, byte[] body) {
            this.method = method;
            this.pathAndQuery = pathAndQuery;
            this.body = body;
        }
    }

    /** Status and body of the answer to a request. */
    public interface Responder {
        Object[] respond(Request request) throws IOException;
    }

    private final HttpServer server;
    private final List<Request> requests = new ArrayList<>();
    private volatile Responder responder = request -> new Object[] {200, new byte[0]};

    public LoopbackServer() throws IOException {
        server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 0);
        server.createContext("/", this::handle);
        server.start();
    }

    /** "http://127.0.0.1:port" followed by the path. */
    public String url(String path) {
        return "http://127.0.0.1:" + server.getAddress().getPort() + path;
    }

    public void respondWith(Responder chosen) {
        responder = chosen;
    }

    public synchronized List<Request> requests() {
        return new ArrayList<>(requests);
    }

    private void handle(HttpExchange exchange) throws IOException {
        try {
            Request request = new Request(exchange.getRequestMethod(), exchange.getRequestURI().toString(),
                    exchange.getRequestBody().readAllBytes());
            synchronized (this) {
                requests.add(request);
            }
            Object[] answer = responder.respond(request);
            byte[] body = (byte[]) answer[1];
            exchange.sendResponseHeaders((Integer) answer[0], body.length == 0 ? -1 : body.length);
            if (body.length > 0) {
                try (OutputStream out = exchange.getResponseBody()) {
                    out.write(body);
                }
            }
        } finally {
            exchange.close();
        }
    }

    @Override
    public void close() {
        server.stop(0);
    }
}
