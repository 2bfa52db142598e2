package risk.jvm.store;

import com.qv.mobile.risk.a.d;
import risk.jvm.Sdk;

/** A later process: reads the names given as "app/name" (app empty for SDK-wide) and prints them. */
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
            System.out.println("VALUE " + arg + "=" + value);
        }
    }
}
