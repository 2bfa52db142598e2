package risk.jvm.reliability;

import com.qv.mobile.risk.a.d;
import risk.jvm.Sdk;

/** A later process that refreshes the token from the server without end, printing each one. */
public final class TokenRefreshChild {
    private TokenRefreshChild() {
    }

    public static void main(String[] args) {
        String baseUrl = args[0];
        String app = args[1];
        long handle = Sdk.handle();
        String[] refresh = Sdk.pairs("KEY_URL", baseUrl, "PRIVATE_CLEAR_TOKEN", "true");
        for (;;) {
            System.out.println("TOKEN=" + d.e19e709(handle, app, refresh));
        }
    }
}
