package riskserver;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.URI;
import java.net.URISyntaxException;
import java.nio.ByteBuffer;
import java.nio.channels.SelectionKey;
import java.nio.channels.Selector;
import java.nio.channels.ServerSocketChannel;
import java.nio.channels.SocketChannel;
import java.nio.charset.StandardCharsets;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.ArrayBlockingQueue;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.Executors;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;

/**
 * HTTP/1.1 on one loopback port, built to stay up under hostile local traffic: one selector
 * thread reads every request whole (headers and body) within a time limit, and only complete
 * requests reach a fixed pool of workers. A slow or stalled client holds a buffer, never a thread;
 * past the connection bound the oldest connection is closed to make room for the new one.
 */
final class HttpFront implements AutoCloseable {
  static final int WORKERS = 8;
  static final int QUEUED_REQUESTS = 256;
  static final int MAX_CONNECTIONS = 512;
  static final long REQUEST_TIME_MS = 10_000; // to read a request whole, and to write its answer
  static final long IDLE_TIME_MS = 30_000;
  static final int MAX_HEADER_BYTES = 16 * 1024;
  /** What all connections together may hold of request bodies still being read or answered. */
  static final long BODY_BUDGET_BYTES = 64L * 1024 * 1024;

  /** A request read whole; header names in lower case. */
  static final class Request {
    final String method;
    final URI uri;
    final Map<String, String> headers;
    final byte[] body;

    Request(String method, URI uri, Map<String, String> headers, byte[] body) {
      this.method = method;
      this.uri = uri;
      this.headers = headers;
      this.body = body;
    }

    String header(String name) {
      return headers.get(name);
    }
  }

  /** An answer; `drop` closes the connection without one. `delayMs` holds it back without a worker. */
  static final class Response {
    final int status;
    final byte[] body;
    final Map<String, String> headers = new LinkedHashMap<>();
    boolean drop;
    long delayMs;

    Response(int status, byte[] body) {
      this.status = status;
      this.body = body;
    }

    static Response text(int status, String text) {
      Response response = new Response(status, text.getBytes(StandardCharsets.UTF_8));
      response.headers.put("Content-Type", "text/plain; charset=utf-8");
      return response;
    }

    static Response dropped() {
      Response response = new Response(0, new byte[0]);
      response.drop = true;
      return response;
    }
  }

  interface Handler {
    Response handle(Request request);
  }

  private final ServerSocketChannel listener;
  private final Selector selector;
  private final Handler handler;
  private final int maxBodyBytes;
  private final ThreadPoolExecutor workers;
  private final ScheduledExecutorService delays;
  private final Thread loop;
  private final ConcurrentLinkedQueue<Runnable> toLoop = new ConcurrentLinkedQueue<>();
  private final ArrayDeque<Connection> connections = new ArrayDeque<>(); // oldest first; loop thread only
  private final AtomicLong bodyBytesHeld = new AtomicLong();
  private volatile int connectionCount;
  private volatile boolean running = true;

  HttpFront(int port, int maxBodyBytes, Handler handler) throws IOException {
    this.handler = handler;
    this.maxBodyBytes = maxBodyBytes;
    listener = ServerSocketChannel.open();
    listener.bind(new InetSocketAddress(InetAddress.getLoopbackAddress(), port), 128);
    listener.configureBlocking(false);
    selector = Selector.open();
    listener.register(selector, SelectionKey.OP_ACCEPT);
    workers = new ThreadPoolExecutor(WORKERS, WORKERS, 0, TimeUnit.MILLISECONDS,
        new ArrayBlockingQueue<>(QUEUED_REQUESTS), daemon("risk-server-worker"));
    delays = Executors.newSingleThreadScheduledExecutor(daemon("risk-server-delay"));
    loop = daemon("risk-server-io").newThread(this::run);
    loop.start();
  }

  private static java.util.concurrent.ThreadFactory daemon(String name) {
    return runnable -> {
      Thread thread = new Thread(runnable, name);
      thread.setDaemon(true);
      return thread;
    };
  }

  int port() {
    return listener.socket().getLocalPort();
  }

  /** Connections open now. */
  int openConnections() {
    return connectionCount;
  }

  @Override public void close() {
    running = false;
    selector.wakeup();
    try {
      loop.join(2000);
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
    }
    workers.shutdownNow();
    delays.shutdownNow();
  }

  private void run() {
    long nextSweep = 0;
    while (running) {
      try {
        selector.select(100);
        for (Iterator<SelectionKey> it = selector.selectedKeys().iterator(); it.hasNext(); ) {
          SelectionKey key = it.next();
          it.remove();
          if (!key.isValid()) continue;
          if (key.isAcceptable()) accept();
          else serve((Connection) key.attachment(), key);
        }
        for (Runnable task; (task = toLoop.poll()) != null; ) task.run();
        long now = System.currentTimeMillis();
        if (now >= nextSweep) {
          sweep(now);
          nextSweep = now + 100;
        }
      } catch (IOException | RuntimeException e) {
        System.err.println("risk-server: connection loop: " + e);
      }
    }
    for (Connection connection : new ArrayList<>(connections)) connection.close();
    try {
      selector.close();
      listener.close();
    } catch (IOException e) {
      // closing anyway
    }
  }

  private void accept() throws IOException {
    for (SocketChannel channel; (channel = listener.accept()) != null; ) {
      if (connections.size() >= MAX_CONNECTIONS) connections.peekFirst().close();
      channel.configureBlocking(false);
      channel.socket().setTcpNoDelay(true);
      Connection connection = new Connection(channel);
      connection.key = channel.register(selector, SelectionKey.OP_READ, connection);
      connections.addLast(connection);
      connectionCount = connections.size();
    }
  }

  // Requests not read whole in time, and idle connections, are closed.
  private void sweep(long now) {
    for (Connection connection : new ArrayList<>(connections)) {
      if (connection.state == State.READING && connection.startedAt > 0 && now - connection.startedAt > REQUEST_TIME_MS) {
        connection.close();
      } else if (connection.state == State.READING && connection.startedAt == 0 && now - connection.idleSince > IDLE_TIME_MS) {
        connection.close();
      } else if (connection.state == State.DRAINING && now - connection.idleSince > DRAIN_TIME_MS) {
        connection.close();
      } else if (connection.out != null && now - connection.writingSince > REQUEST_TIME_MS) {
        connection.close(); // a client that does not read its answer holds it no longer
      }
    }
  }

  private void serve(Connection connection, SelectionKey key) {
    try {
      if (key.isReadable()) connection.read();
      if (key.isValid() && key.isWritable()) connection.write();
    } catch (IOException e) {
      connection.close();
    }
  }

  // DRAINING: a refusal was sent while the client may still be sending; its bytes are read and
  // dropped for a moment, so that closing does not reset the connection before it reads the answer.
  private enum State { READING, ANSWERING, DRAINING, CLOSED }
  static final long DRAIN_TIME_MS = 2000;

  private final class Connection {
    final SocketChannel channel;
    SelectionKey key;
    State state = State.READING;
    long startedAt; // the first byte of the request being read; 0 between requests
    long idleSince = System.currentTimeMillis();
    final ByteArrayOutputStream head = new ByteArrayOutputStream();
    byte[] leftover = new byte[0]; // bytes read past the request being answered
    String method;
    URI uri;
    Map<String, String> headers;
    byte[] body;
    int bodyRead;
    long reserved;
    boolean closeAfter;
    boolean refused; // answered before the request was read whole
    ByteBuffer out;
    long writingSince;

    Connection(SocketChannel channel) {
      this.channel = channel;
    }

    void read() throws IOException {
      ByteBuffer buffer = ByteBuffer.allocate(body != null ? Math.min(64 * 1024, body.length - bodyRead) : 4096);
      int count = channel.read(buffer);
      if (count < 0) {
        close();
        return;
      }
      if (state == State.DRAINING) return;
      buffer.flip();
      byte[] bytes = new byte[buffer.remaining()];
      buffer.get(bytes);
      take(bytes);
    }

    // Feeds bytes to the request being read; a complete one goes to the workers.
    void take(byte[] bytes) throws IOException {
      if (bytes.length == 0 || state != State.READING) {
        if (bytes.length > 0) leftover = concat(leftover, bytes);
        return;
      }
      if (startedAt == 0) startedAt = System.currentTimeMillis();
      if (body == null) {
        int searchFrom = Math.max(0, head.size() - 3);
        head.write(bytes);
        byte[] held = head.toByteArray();
        int end = headEnd(held, searchFrom);
        if (headEnd(held, 0, "\r\n") < 0 && held.length > RiskServer.MAX_URI_CHARS + 32) {
          refuse(414, "the address is longer than " + RiskServer.MAX_URI_CHARS + " characters");
          return;
        }
        if ((end < 0 ? held.length : end) > MAX_HEADER_BYTES) {
          refuse(431, "the request's header is larger than " + MAX_HEADER_BYTES + " bytes");
          return;
        }
        if (end < 0) return;
        if (!parseHead(new String(held, 0, end - 4, StandardCharsets.ISO_8859_1))) return;
        bytes = Arrays.copyOfRange(held, end, held.length);
      }
      int take = Math.min(body.length - bodyRead, bytes.length);
      System.arraycopy(bytes, 0, body, bodyRead, take);
      bodyRead += take;
      if (take < bytes.length) leftover = concat(leftover, Arrays.copyOfRange(bytes, take, bytes.length));
      if (bodyRead == body.length) dispatch();
    }

    boolean parseHead(String text) throws IOException {
      String[] lines = text.split("\r\n");
      String[] start = lines[0].split(" ");
      if (start.length != 3 || !start[2].startsWith("HTTP/1.")) {
        refuse(400, "Bad Request: not an HTTP/1.x request line");
        return false;
      }
      method = start[0];
      if (start[1].length() > RiskServer.MAX_URI_CHARS) {
        refuse(414, "the address is longer than " + RiskServer.MAX_URI_CHARS + " characters");
        return false;
      }
      try {
        uri = new URI(start[1]);
      } catch (URISyntaxException e) {
        refuse(400, "Bad Request: the address is not a valid URI");
        return false;
      }
      headers = new LinkedHashMap<>();
      for (int i = 1; i < lines.length; i++) {
        int colon = lines[i].indexOf(':');
        if (colon <= 0) continue;
        headers.put(lines[i].substring(0, colon).trim().toLowerCase(Locale.ROOT), lines[i].substring(colon + 1).trim());
      }
      String connectionHeader = headers.getOrDefault("connection", "").toLowerCase(Locale.ROOT);
      closeAfter = connectionHeader.contains("close") || (start[2].equals("HTTP/1.0") && !connectionHeader.contains("keep-alive"));
      if (headers.containsKey("transfer-encoding")) {
        refuse(411, "send the body with a Content-Length");
        return false;
      }
      long length;
      try {
        length = Long.parseLong(headers.getOrDefault("content-length", "0"));
      } catch (NumberFormatException e) {
        length = -1;
      }
      if (length < 0) {
        refuse(400, "Bad Request: the Content-Length is not a number");
        return false;
      }
      if (length > maxBodyBytes) {
        refuse(413, "the body is larger than " + maxBodyBytes + " bytes");
        return false;
      }
      if (bodyBytesHeld.addAndGet(length) > BODY_BUDGET_BYTES) {
        bodyBytesHeld.addAndGet(-length);
        refuse(503, "the server is reading too many large requests; try again");
        return false;
      }
      reserved = length;
      body = new byte[(int) length];
      if ("100-continue".equalsIgnoreCase(headers.get("expect"))) {
        channel.write(ByteBuffer.wrap("HTTP/1.1 100 Continue\r\n\r\n".getBytes(StandardCharsets.ISO_8859_1)));
      }
      return true;
    }

    void dispatch() {
      state = State.ANSWERING;
      key.interestOps(0);
      Request request = new Request(method, uri, headers, body);
      try {
        workers.execute(() -> answer(request));
      } catch (RejectedExecutionException e) {
        finish(Response.text(503, "the server is busy; try again\n"));
      }
    }

    void answer(Request request) {
      Response response;
      try {
        response = handler.handle(request);
      } catch (RuntimeException e) {
        System.err.println("risk-server: " + request.method + " " + request.uri.getPath() + ": " + e);
        response = Response.text(500, "internal error\n");
      }
      Response done = response;
      Runnable send = () -> {
        toLoop.add(() -> finish(done));
        selector.wakeup();
      };
      if (done.delayMs > 0) delays.schedule(send, done.delayMs, TimeUnit.MILLISECONDS);
      else send.run();
    }

    // Loop thread: writes the answer, or drops the connection.
    void finish(Response response) {
      release();
      if (state == State.CLOSED) return;
      if (response.drop) {
        close();
        return;
      }
      out = ByteBuffer.wrap(serialise(response, closeAfter));
      writingSince = System.currentTimeMillis();
      try {
        write();
      } catch (IOException e) {
        close();
      }
    }

    void write() throws IOException {
      if (out == null) return;
      channel.write(out);
      if (out.hasRemaining()) {
        key.interestOps(SelectionKey.OP_WRITE);
        return;
      }
      out = null;
      if (refused) {
        channel.shutdownOutput();
        state = State.DRAINING;
        idleSince = System.currentTimeMillis();
        key.interestOps(SelectionKey.OP_READ);
        return;
      }
      if (closeAfter) {
        close();
        return;
      }
      nextRequest();
    }

    void nextRequest() throws IOException {
      state = State.READING;
      startedAt = 0;
      idleSince = System.currentTimeMillis();
      head.reset();
      body = null;
      bodyRead = 0;
      key.interestOps(SelectionKey.OP_READ);
      byte[] pending = leftover;
      leftover = new byte[0];
      take(pending);
    }

    void refuse(int status, String why) {
      closeAfter = true;
      refused = true;
      state = State.ANSWERING;
      key.interestOps(0);
      finish(Response.text(status, why + "\n"));
    }

    void release() {
      if (reserved > 0) bodyBytesHeld.addAndGet(-reserved);
      reserved = 0;
    }

    void close() {
      if (state == State.CLOSED) return;
      state = State.CLOSED;
      release();
      body = null;
      connections.remove(this);
      connectionCount = connections.size();
      key.cancel();
      try {
        channel.close();
      } catch (IOException e) {
        // already gone
      }
    }
  }

  // Just past the first blank line at or after from, or -1.
  private static int headEnd(byte[] bytes, int from) {
    return headEnd(bytes, from, "\r\n\r\n");
  }

  // Just past the first `end` at or after from, or -1.
  private static int headEnd(byte[] bytes, int from, String end) {
    outer:
    for (int i = from; i + end.length() <= bytes.length; i++) {
      for (int j = 0; j < end.length(); j++) {
        if (bytes[i + j] != end.charAt(j)) continue outer;
      }
      return i + end.length();
    }
    return -1;
  }

  private static byte[] concat(byte[] a, byte[] b) {
    byte[] out = Arrays.copyOf(a, a.length + b.length);
    System.arraycopy(b, 0, out, a.length, b.length);
    return out;
  }

  private static byte[] serialise(Response response, boolean close) {
    StringBuilder head = new StringBuilder("HTTP/1.1 ").append(response.status).append(' ')
        .append(reason(response.status)).append("\r\n");
    response.headers.forEach((name, value) -> head.append(name).append(": ").append(value).append("\r\n"));
    head.append("Content-Length: ").append(response.body.length).append("\r\n");
    if (close) head.append("Connection: close\r\n");
    head.append("\r\n");
    byte[] start = head.toString().getBytes(StandardCharsets.ISO_8859_1);
    return concat(start, response.body);
  }

  private static String reason(int status) {
    switch (status) {
      case 200: return "OK";
      case 301: return "Moved Permanently";
      case 400: return "Bad Request";
      case 403: return "Forbidden";
      case 404: return "Not Found";
      case 405: return "Method Not Allowed";
      case 411: return "Length Required";
      case 413: return "Content Too Large";
      case 414: return "URI Too Long";
      case 415: return "Unsupported Media Type";
      case 421: return "Misdirected Request";
      case 431: return "Request Header Fields Too Large";
      case 500: return "Internal Server Error";
      case 503: return "Service Unavailable";
      default: return "Status";
    }
  }
}
