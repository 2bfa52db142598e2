package riskdemo;

import com.qv.mobile.risk.a.d;
import java.util.Arrays;
import risk.jvm.Sdk;

/**
 * Cost of the cached device token ("e19e709" with the token in memory and nothing changed)
 * against a trivial native ("ec77e8b") in the same JVM. Not a test: it prints figures.
 */
public final class TokenBench {
    private static final String APP_KEY = "bench-app-key";
    private static final int ROUNDS = 7;

    private TokenBench() {
    }

    public static void main(String[] args) {
        long handle = Sdk.handle();
        // Options set once, as a host does; the calls carry no pairs.
        d.e14f7fc(handle, APP_KEY, new String[] {"KEY_URL", args[0]});
        String[] pairs = {};
        String token = d.e19e709(handle, APP_KEY, pairs);
        if (token.contains("!")) {
            System.out.println("no server token (" + token.substring(token.lastIndexOf('!')) + "), nothing to measure");
            System.exit(1);
        }
        int tokenCalls = 20000;
        int trivialCalls = 200000;
        measure(() -> d.e19e709(handle, APP_KEY, pairs), tokenCalls); // warm-up
        measure(() -> d.ec77e8b(0), trivialCalls);
        double[] cached = new double[ROUNDS];
        double[] trivial = new double[ROUNDS];
        for (int round = 0; round < ROUNDS; round++) {
            cached[round] = measure(() -> {
                if (!d.e19e709(handle, APP_KEY, pairs).equals(token)) {
                    throw new IllegalStateException("the cached token changed");
                }
            }, tokenCalls);
            trivial[round] = measure(() -> d.ec77e8b(0), trivialCalls);
        }
        double cachedNs = median(cached);
        double trivialNs = median(trivial);
        System.out.printf("cached e19e709: %.0f ns/call (median of %d rounds of %d)%n", cachedNs, ROUNDS, tokenCalls);
        System.out.printf("trivial ec77e8b: %.0f ns/call (median of %d rounds of %d)%n", trivialNs, ROUNDS, trivialCalls);
        System.out.printf("ratio: %.1f (goal: at most 50)%n", cachedNs / trivialNs);
        System.out.flush();
        System.exit(0);
    }

    private static double measure(Runnable call, int calls) {
        long started = System.nanoTime();
        for (int i = 0; i < calls; i++) {
            call.run();
        }
        return (System.nanoTime() - started) / (double) calls;
    }

    private static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }
}
