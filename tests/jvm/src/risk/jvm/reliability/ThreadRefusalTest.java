package risk.jvm.reliability;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.token.TokenServer;

/**
 * A process near its thread limit: the library's own threads cannot start, while the host's
 * HTTP calls still work. The collect logs each action that could not start; a payload without
 * the installation identifier is not sent, the request fails with -1001 and no token is kept.
 */
public class ThreadRefusalTest {
    private static final String APP = "refused-app";

    private static String line(String output, String name) {
        Matcher matcher = Pattern.compile("(?m)^" + name + "=(.*)$").matcher(output);
        return matcher.find() ? matcher.group(1) : null;
    }

    @Test
    public void payloadWithoutTheLibrarysThreadsIsNeitherSentNorCached() throws Exception {
        String shim = System.getenv("RISK_THREAD_REFUSAL");
        assertTrue("the build gives the preloadable library", shim != null && Files.exists(Paths.get(shim)));
        String library = Paths.get(System.getProperty("risk.library")).getFileName().toString();
        // First, so that a sanitizer's thread interceptor, which starts threads of its own
        // routine, is called by the refusing library and not the other way round.
        String preload = System.getenv("LD_PRELOAD");
        ChildJvm.Launch launch = new ChildJvm.Launch()
                .environment("LD_PRELOAD", preload == null || preload.isEmpty() ? shim : shim + ":" + preload)
                .environment("RISK_REFUSE_THREADS_OF", library);
        String asanOptions = System.getenv("ASAN_OPTIONS");
        if (asanOptions != null) {
            launch.environment("ASAN_OPTIONS", asanOptions + ":verify_asan_link_order=0");
        }
        try (TokenServer server = TokenServer.start()) {
            ChildJvm.Result child = ChildJvm.run(launch, ThreadRefusalChild.class, server.baseUrl(), APP);
            String output = child.output;
            assertEquals(output, 0, child.exitCode);
            assertFalse(output, child.hasJniWarning());
            assertFalse(output, child.hasSanitizerReport());

            assertEquals(output + server.records(), 0, server.records().size());
            String token = line(output, "TOKEN");
            assertTrue(output, token != null && token.endsWith("!-1001"));
            assertEquals(output, "-1001", line(output, "CODE"));
            assertEquals(output, "", line(output, "STORED"));
            assertTrue(output, output.contains("W/Risk: action 'uuid' could not start"));
            assertFalse(output, output.contains("timed out"));
            assertTrue(output, output.contains("W/Risk: collect incomplete: 41 of 41 actions could not start, no request"));
        }
    }
}
