package risk.jvm.token;

import com.qv.mobile.risk.a.d;
import risk.jvm.Sdk;

/** A later process of the same app: asks for the token once and prints it. */
public final class TokenRestartChild {
    private TokenRestartChild() {
    }

    public static void main(String[] args) {
        long handle = Sdk.handle();
        String token = d.e19e709(handle, args[1], new String[] {"KEY_URL", args[0]});
        System.out.println("TOKEN=" + token);
    }
}
