package risk.jvm.token;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.util.List;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.RiskLog;
import risk.jvm.Sdk;

/** A token stored by one process is usable in the next, which still asks once for a fresh one. */
public class TokenRestartTest {
    @Test
    public void storedTokenMakesTheNextProcessLogTheEventStateAndAsk() throws Exception {
        try (TokenServer server = TokenServer.start()) {
            String app = "restart-app";
            String first = d.e19e709(Sdk.handle(), app, new String[] {"KEY_URL", server.baseUrl()});
            assertFalse(first, first.contains("!"));
            assertEquals(0, RiskLog.find('W', "pre:").size());

            ChildJvm.Result child = ChildJvm.run(TokenRestartChild.class, server.baseUrl(), app);
            assertEquals(child.output, 0, child.exitCode);
            assertFalse(child.output, child.hasJniWarning());
            String second = child.output.replaceAll("(?s).*TOKEN=(\\S*).*", "$1");
            assertNotEquals(first, second);
            assertEquals(2, server.count());
            assertEquals(second, TokenServer.field(server.last(), "token"));
            assertEquals("the stored token travels as the previous one", first,
                    TokenServer.field(server.last(), "previous_token"));

            List<String> changes = RiskLog.find('W', "pre:");
            assertEquals(RiskLog.lines().toString(), 1, changes.size());
            assertTrue(changes.get(0), changes.get(0).startsWith("W/Risk: pre: after:"));
        }
    }
}
