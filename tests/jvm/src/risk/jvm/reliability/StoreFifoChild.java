package risk.jvm.reliability;

import com.qv.mobile.risk.a.d;
import risk.jvm.Sdk;

/** A later process: reads the stored token, then asks for one with a 250 ms wait, and times both. */
public final class StoreFifoChild {
    private StoreFifoChild() {
    }

    public static void main(String[] args) {
        String baseUrl = args[0];
        String app = args[1];
        long handle = Sdk.handle();
        long started = System.nanoTime();
        String stored = d.e643706(handle, app, "e150beba69983d909657d9003c0a4378");
        String token = d.e19e709(handle, app, Sdk.pairs("KEY_URL", baseUrl, "KEY_DELAY_MS_TIME", "250"));
        long elapsedMs = (System.nanoTime() - started) / 1000000;
        System.out.println("STORED=" + stored);
        System.out.println("TOKEN=" + token);
        System.out.println("ELAPSED_MS=" + elapsedMs);
    }
}
