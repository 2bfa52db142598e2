package risk.jvm.store;

import com.qv.mobile.risk.a.d;
import java.nio.charset.StandardCharsets;
import risk.jvm.Sdk;

/**
 * A later process: reads the names given as "app/name" (app empty for SDK-wide) and prints each
 * value as the hexadecimal of its UTF-8 bytes, which no console charset can alter.
 */
public final class StoreReadChild {
    private StoreReadChild() {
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
