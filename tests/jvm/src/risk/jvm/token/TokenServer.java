package risk.jvm.token;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.net.HttpURLConnection;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The reference risk server in a process of its own, on a free loopback port, and its admin
 * paths. The launcher sits in the build tree beside the library, or is named by the system
 * property risk.server.launcher.
 */
public final class TokenServer implements AutoCloseable {
    private static final Pattern LISTENING = Pattern.compile("listening on (http://127\\.0\\.0\\.1:\\d+)");

    private final Process process;
    private final String baseUrl;

    private TokenServer(Process process, String baseUrl) {
        this.process = process;
        this.baseUrl = baseUrl;
    }

    public static Path launcher() {
        String named = System.getProperty("risk.server.launcher");
        if (named != null && !named.isEmpty()) {
            return Paths.get(named);
        }
        Path library = Paths.get(System.getProperty("risk.library"));
        return library.getParent().getParent().resolve("tools/risk-server/risk-server");
    }

    /** The server runs plain: sanitizer runtimes preloaded into the test's JVM are not passed on. */
    private static ProcessBuilder serverProcess(String... command) {
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        builder.environment().remove("LD_PRELOAD");
        return builder;
    }

    public static TokenServer start() throws IOException {
        if (!Files.isExecutable(launcher())) {
            throw new IOException("no risk server launcher at " + launcher()
                    + " (tools/ is skipped without protobuf-compiler, libprotobuf-java and libbcprov-java)");
        }
        // Each test's server sees its own exchanges alone: nothing stored, nothing read back.
        Process process = serverProcess(launcher().toString(), "--port", "0", "--database", "memory").start();
        process.getOutputStream().close();
        BufferedReader out = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
        String line = out.readLine();
        Matcher matcher = LISTENING.matcher(line == null ? "" : line);
        if (!matcher.find()) {
            process.destroyForcibly();
            throw new IOException("risk server did not start: " + line);
        }
        TokenServer server = new TokenServer(process, matcher.group(1));
        Runtime.getRuntime().addShutdownHook(new Thread(process::destroyForcibly));
        Thread drain = new Thread(() -> drain(out), "risk-server-output");
        drain.setDaemon(true);
        drain.start();
        return server;
    }

    /** Scheme and host only: the library appends "/udid/m1". */
    public String baseUrl() {
        return baseUrl;
    }

    /** Queues a behaviour ("mode=status&status=-10006", "mode=delay&ms=8000") for `times` exchanges. */
    public void behave(String settings, int times) {
        String answer = admin("POST", "behave?" + settings + "&times=" + times);
        if (!answer.contains("\"queued\":true")) {
            throw new IllegalStateException("behaviour refused: " + answer);
        }
    }

    public void reset() {
        admin("POST", "reset");
    }

    public int count() {
        return Integer.parseInt(admin("GET", "count").replaceAll("[^0-9]", ""));
    }

    /** The record of the last exchange as compact JSON. */
    public String last() {
        return admin("GET", "last");
    }

    /** The records of all exchanges so far, one compact JSON object each. */
    public List<String> records() {
        String all = admin("GET", "requests").trim();
        List<String> records = new ArrayList<>();
        int depth = 0;
        int start = -1;
        boolean inString = false;
        for (int i = 1; i < all.length() - 1; i++) {
            char c = all.charAt(i);
            if (inString) {
                if (c == '\\') {
                    i++;
                } else if (c == '"') {
                    inString = false;
                }
                continue;
            }
            if (c == '"') {
                inString = true;
            } else if (c == '{' && depth++ == 0) {
                start = i;
            } else if (c == '}' && --depth == 0) {
                records.add(all.substring(start, i + 1));
            }
        }
        return records;
    }

    /** The text value of a JSON field in a record, or null. */
    public static String field(String json, String name) {
        Matcher matcher = Pattern.compile("\"" + Pattern.quote(name) + "\":\"((?:[^\"\\\\]++|\\\\.)*+)\"").matcher(json);
        return matcher.find() ? matcher.group(1) : null;
    }

    /** The situation reports so far, oldest first: a JSON array of records. */
    public String situations() {
        return admin("GET", "situations");
    }

    /** The server's decoding of a Local token, as JSON. */
    public static String decodeLocal(String token, String appKey) throws IOException, InterruptedException {
        Process process = serverProcess(launcher().toString(), "--decode-local", token, "--app-key", appKey)
                .redirectErrorStream(true).start();
        process.getOutputStream().close();
        byte[] output = process.getInputStream().readAllBytes();
        if (!process.waitFor(60, TimeUnit.SECONDS)) {
            process.destroyForcibly();
            throw new IOException("decoder did not end");
        }
        return new String(output, StandardCharsets.UTF_8);
    }

    /** The console's JSON at /console/api/{path}. */
    public String console(String path) {
        return get("/console/api/" + path);
    }

    /** Posts a situation document as the library posts it; returns the answer text the host would get. */
    public String sendSituation(String appKey, String algorithm, String document) throws IOException, InterruptedException {
        Process process = serverProcess(launcher().toString(), "--send-situation", baseUrl + "/udid/sa-m",
                "--app-key", appKey, "--alg", algorithm).start();
        try (OutputStream in = process.getOutputStream()) {
            in.write(document.getBytes(StandardCharsets.UTF_8));
        }
        byte[] output = process.getInputStream().readAllBytes();
        if (!process.waitFor(60, TimeUnit.SECONDS)) {
            process.destroyForcibly();
            throw new IOException("situation sender did not end");
        }
        return new String(output, StandardCharsets.UTF_8).trim();
    }

    /** The host's HTTP exchange with a read timeout of its own (the default one is 5 s). */
    public static Object[] post(String url, byte[] body, int timeoutMs) {
        HttpURLConnection connection = null;
        try {
            connection = (HttpURLConnection) new URL(url).openConnection();
            connection.setRequestMethod("POST");
            connection.setConnectTimeout(timeoutMs);
            connection.setReadTimeout(timeoutMs);
            connection.setDoOutput(true);
            try (OutputStream out = connection.getOutputStream()) {
                out.write(body);
            }
            int status = connection.getResponseCode();
            InputStream in = status >= 400 ? connection.getErrorStream() : connection.getInputStream();
            byte[] reply = in == null ? new byte[0] : in.readAllBytes();
            return new Object[] {status, reply};
        } catch (IOException e) {
            return null;
        } finally {
            if (connection != null) {
                connection.disconnect();
            }
        }
    }

    @Override
    public void close() {
        process.destroy();
        try {
            if (!process.waitFor(10, TimeUnit.SECONDS)) {
                process.destroyForcibly();
            }
        } catch (InterruptedException e) {
            process.destroyForcibly();
            Thread.currentThread().interrupt();
        }
    }

    private String admin(String method, String command) {
        return request(method, "/admin/" + command);
    }

    private String get(String path) {
        return request("GET", path);
    }

    private String request(String method, String path) {
        HttpURLConnection connection = null;
        try {
            connection = (HttpURLConnection) new URL(baseUrl + path).openConnection();
            connection.setRequestMethod(method);
            connection.setConnectTimeout(5000);
            connection.setReadTimeout(5000);
            try (InputStream in = connection.getInputStream()) {
                return new String(in.readAllBytes(), StandardCharsets.UTF_8);
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } finally {
            if (connection != null) {
                connection.disconnect();
            }
        }
    }

    private static void drain(BufferedReader out) {
        try {
            while (out.readLine() != null) {
                // The server prints nothing more; reading keeps its pipe from filling.
            }
        } catch (IOException e) {
            // The process ended.
        }
    }
}
