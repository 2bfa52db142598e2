package risk.jvm.reliability;

import com.qv.mobile.risk.a.d;
import risk.jvm.Sdk;

/**
 * A process whose library may start no thread of its own (the test preloads a library that
 * refuses them) while the JVM's threads still start: asks for the token twice and prints each,
 * the last failure code and the stored token.
 */
public final class ThreadRefusalChild {
    static final String TOKEN_NAME = "e150beba69983d909657d9003c0a4378";

    private ThreadRefusalChild() {
    }

    public static void main(String[] args) {
        String url = args[0];
        String app = args[1];
        long handle = Sdk.handle();
        for (int call = 0; call < 2; call++) {
            System.out.println("TOKEN=" + d.e19e709(handle, app, Sdk.pairs("KEY_URL", url)));
        }
        System.out.println("CODE=" + d.e0ba741(handle, app));
        System.out.println("STORED=" + d.e643706(handle, app, TOKEN_NAME));
    }
}
