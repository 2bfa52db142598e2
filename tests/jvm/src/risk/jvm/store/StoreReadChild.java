package risk.jvm.store;

import com.qv.mobile.risk.a.d;
import java.nio.charset.StandardCharsets;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import risk.jvm.Sdk;

/**
 * A later process: reads the names given as "app/name" (app empty for SDK-wide) and prints each
 * value as the hexadecimal of its UTF-8 bytes, which no console charset can alter.
 */
public final class StoreReadChild {
    private static final Pattern VALUE_LINE = Pattern.compile("^VALUE (\\S+)=([0-9a-f]*)$", Pattern.MULTILINE);

    private StoreReadChild() {
    }

    /** The values in the child's output, by "app/name". */
    static Map<String, String> values(String output) {
        Map<String, String> values = new LinkedHashMap<>();
        Matcher line = VALUE_LINE.matcher(output);
        while (line.find()) {
            String hex = line.group(2);
            byte[] bytes = new byte[hex.length() / 2];
            for (int i = 0; i < bytes.length; i++) {
                bytes[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
            }
            values.put(line.group(1), new String(bytes, StandardCharsets.UTF_8));
        }
        return values;
    }

    public static void main(String[] args) {
        long handle = Sdk.handle();
        for (String arg : args) {
            int slash = arg.indexOf('/');
            String app = arg.substring(0, slash);
            String name = arg.substring(slash + 1);
            String value = app.isEmpty() ? d.ef13fa9(handle, name) : d.e643706(handle, app, name);
            StringBuilder hex = new StringBuilder();
            for (byte b : value.getBytes(StandardCharsets.UTF_8)) {
                hex.append(String.format("%02x", b & 0xff));
            }
            System.out.println("VALUE " + arg + "=" + hex);
        }
    }
}
