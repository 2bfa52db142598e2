package riskdemo;

import com.qv.mobile.risk.a.d;
import java.io.IOException;
import java.io.InputStream;
import java.net.HttpURLConnection;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import risk.jvm.Host;
import risk.jvm.Json;
import risk.jvm.Sdk;

/**
 * Asks the library for a device token from the risk server at args[0], then for a situation
 * report and a sealed snapshot, and shows what happened.
 */
public final class Demo {
    private static final String APP_KEY = "demo-app-key";
    private static final String[] NAMED_KEYS = {"K451", "K452", "K0000", "user_channel"};
    private static final String[] RISK_CODES = {"K130", "K131", "K132", "K133", "K134", "K135", "K136", "K240"};
    private static final String[] BOOKKEEPING = {"last_report_time", "last_fail_times", "K3001", "K3002"};
    /** The host's text that keys the sealed snapshot. */
    public static final String SNAPSHOT_TEXT = "demo snapshot text";

    private Demo() {
    }

    public static void main(String[] args) throws IOException, InterruptedException {
        String server = args[0];
        long handle = Sdk.handle();
        if (handle == 0) {
            System.out.println("the SDK could not be created");
            System.exit(1);
        }
        d.e14f7fc(handle, APP_KEY,
                new String[] {"KEY_URL", server, "KEY_SITUATION_URL", server, "KEY_MANAGER_ALGORITHM", "gm"});
        System.out.println("options: KEY_URL=" + server + " KEY_SITUATION_URL=" + server + " KEY_MANAGER_ALGORITHM=gm");

        // A host event, so that the fingerprint carries an event history for the console.
        d.e9cb1c6(handle);
        d.e513ceb(1000, 3, "demo: checkout opened");
        boolean recorded = Host.awaitCalls("f4887c4", 1, 5000);
        System.out.println("host event 1000/3 " + (recorded ? "recorded" : "not delivered within 5 s"));

        // The server may be kept between runs: only the requests of this run count.
        int requestsBefore = requestCount(server);
        String token = d.e19e709(handle, APP_KEY, new String[] {"channel", "demo"});
        int requestsOfTheToken = requestCount(server) - requestsBefore;
        System.out.println("device token: " + token);

        String record = admin(server, "last");
        System.out.println("the server received:");
        System.out.println("  path " + text(record, "path") + ", scheme " + text(record, "alg")
                + ", signature valid " + number(record, "signValid"));
        System.out.println("  app key " + text(record, "app_key") + ", package " + text(record, "package_name")
                + ", SDK " + text(record, "sdk_version"));
        System.out.println("  " + number(record, "keyCount") + " collected keys, among them:");
        for (String key : NAMED_KEYS) {
            String value = text(record, key);
            if (value != null) {
                System.out.println("    " + key + " = " + value);
            }
        }

        String again = d.e19e709(handle, APP_KEY, new String[] {"channel", "demo"});
        int requests = requestCount(server) - requestsBefore;
        boolean cached = again.equals(token) && requests == requestsOfTheToken;
        System.out.println("second call: " + (cached ? "the same token, from the cache" : "a new token: " + again)
                + " (server requests of this run: " + requests + ")");

        String local = d.ee29318(handle, APP_KEY, new String[] {"KEY_MANAGER_ALGORITHM", "gm", "channel", "demo"});
        System.out.println("offline Local token (" + local.length() + " characters): " + local);
        System.out.println("last failure code: " + d.e0ba741(handle, APP_KEY));

        boolean reported = situationReport(handle, server, token);
        String sealed = d.e1fe8b6(handle, APP_KEY, new String[] {"channel", "demo"}, SNAPSHOT_TEXT);
        System.out.println("sealed snapshot (" + sealed.length() + " characters, text \"" + SNAPSHOT_TEXT + "\"): " + sealed);
        System.out.flush();
        // The library's own threads stay attached to the VM; end the process explicitly.
        System.exit(cached && reported ? 0 : 1);
    }

    private static int requestCount(String server) throws IOException {
        return Integer.parseInt(number(admin(server, "count"), "count"));
    }

    /** A report in the scene "checkout"; prints what the server received and what the host was handed. */
    private static boolean situationReport(long handle, String server, String token) throws IOException, InterruptedException {
        d.efa82dd(handle, APP_KEY, "checkout");
        d.e5ba099(handle, APP_KEY, new String[] {}, 0);
        System.out.println("situation report: scene checkout, due at once");
        if (!Host.awaitCalls("f0100aa", 1, 30000)) {
            System.out.println("  no answer was handed to the host within 30 s");
            return false;
        }
        List<Object> reports = Json.array(admin(server, "situations"));
        @SuppressWarnings("unchecked")
        Map<String, Object> record = (Map<String, Object>) reports.get(reports.size() - 1);
        @SuppressWarnings("unchecked")
        Map<String, Object> document = (Map<String, Object>) record.get("situation");
        System.out.println("the server received (" + document.size() + " members, scheme " + record.get("alg") + "):");
        Object devTag = document.get("devTag");
        System.out.println("  devTag: " + (devTag == null ? "absent (no usable token)"
                : devTag.equals(token) ? "the device token, the report is tied to device " + record.get("device")
                : "another token: " + devTag));
        List<String> codes = new ArrayList<>();
        for (String key : RISK_CODES) {
            if (document.containsKey(key)) {
                codes.add(key + "=" + document.get(key));
            }
        }
        System.out.println("  risk codes: " + (codes.isEmpty() ? "none" : String.join(" ", codes)));
        Object history = document.get("K350");
        System.out.println("  events (K350): " + (history == null ? 0 : Json.array((String) history).size())
                + ", host text (K3211-s): " + document.getOrDefault("K3211-s", "none"));
        StringBuilder bookkeeping = new StringBuilder("  scene " + document.get("scene"));
        for (String key : BOOKKEEPING) {
            bookkeeping.append(", ").append(key).append(" \"").append(document.get(key)).append('"');
        }
        System.out.println(bookkeeping);
        System.out.println("the host was handed: " + Host.calls("f0100aa").get(0).arg(1));
        return devTag != null && devTag.equals(token);
    }

    private static String admin(String server, String command) throws IOException {
        HttpURLConnection connection = (HttpURLConnection) new URL(server + "/admin/" + command).openConnection();
        connection.setConnectTimeout(5000);
        connection.setReadTimeout(5000);
        try (InputStream in = connection.getInputStream()) {
            return new String(in.readAllBytes(), StandardCharsets.UTF_8);
        } finally {
            connection.disconnect();
        }
    }

    private static String text(String json, String name) {
        Matcher matcher = Pattern.compile("\"" + Pattern.quote(name) + "\":\"((?:[^\"\\\\]|\\\\.)*)\"").matcher(json);
        return matcher.find() ? matcher.group(1) : null;
    }

    private static String number(String json, String name) {
        Matcher matcher = Pattern.compile("\"" + Pattern.quote(name) + "\":([0-9a-z-]+)").matcher(json);
        return matcher.find() ? matcher.group(1) : null;
    }
}
