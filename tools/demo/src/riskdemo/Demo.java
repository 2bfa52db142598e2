package riskdemo;

import com.qv.mobile.risk.a.d;
import java.io.IOException;
import java.io.InputStream;
import java.net.HttpURLConnection;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import risk.jvm.Host;
import risk.jvm.Sdk;

/** Asks the library for a device token from the risk server at args[0] and shows what happened. */
public final class Demo {
    private static final String APP_KEY = "demo-app-key";
    private static final String[] NAMED_KEYS = {"K451", "K452", "K0000", "user_channel"};

    private Demo() {
    }

    public static void main(String[] args) throws IOException, InterruptedException {
        String server = args[0];
        long handle = Sdk.handle();
        if (handle == 0) {
            System.out.println("the SDK could not be created");
            System.exit(1);
        }
        d.e14f7fc(handle, APP_KEY, new String[] {"KEY_URL", server, "KEY_MANAGER_ALGORITHM", "gm"});
        System.out.println("options: KEY_URL=" + server + " KEY_MANAGER_ALGORITHM=gm");

        // A host event, so that the fingerprint carries an event history for the console.
        d.e9cb1c6(handle);
        d.e513ceb(1000, 3, "demo: checkout opened");
        boolean recorded = Host.awaitCalls("f4887c4", 1, 5000);
        System.out.println("host event 1000/3 " + (recorded ? "recorded" : "not delivered within 5 s"));

        String token = d.e19e709(handle, APP_KEY, new String[] {"channel", "demo"});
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
        String requests = number(admin(server, "count"), "count");
        boolean cached = again.equals(token) && "1".equals(requests);
        System.out.println("second call: " + (cached ? "the same token, from the cache" : "a new token: " + again)
                + " (server requests: " + requests + ")");

        String local = d.ee29318(handle, APP_KEY, new String[] {"KEY_MANAGER_ALGORITHM", "gm", "channel", "demo"});
        System.out.println("offline Local token (" + local.length() + " characters): " + local);
        System.out.println("last failure code: " + d.e0ba741(handle, APP_KEY));
        System.out.flush();
        // The library's own threads stay attached to the VM; end the process explicitly.
        System.exit(cached ? 0 : 1);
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
