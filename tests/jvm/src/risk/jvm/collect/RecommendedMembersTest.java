package risk.jvm.collect;

import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.net.URLEncoder;
import java.nio.charset.StandardCharsets;
import java.util.List;
import org.junit.Test;
import risk.jvm.RecommendedMembers;
import risk.jvm.Sdk;
import risk.jvm.token.TokenServer;

/**
 * A host that answers the JSON-object callbacks with the recommended member names: every member
 * reaches the server with its value, and the console shows each by name.
 */
public class RecommendedMembersTest {
    @Test
    public void everyRecommendedMemberArrivesAndTheConsoleKnowsIt() throws Exception {
        List<String[]> members = RecommendedMembers.all();
        assertFalse("the catalogue recommends members", members.isEmpty());
        RecommendedMembers.answer();
        d.e63ee40(-1L);
        long handle = Sdk.handle();
        assertNotEquals(0, handle);
        try (TokenServer server = TokenServer.start()) {
            String token = d.e19e709(handle, "members-app", new String[] {"KEY_URL", server.baseUrl()});
            assertFalse(token, token.contains("!"));
            String record = server.last();
            for (String[] member : members) {
                assertTrue(member[1] + " of " + member[0] + " in " + record,
                        member[2].equals(TokenServer.field(record, member[1])));
            }
            String device = TokenServer.field(record, "K58");
            assertNotNull(record, device);
            String view = server.console("device?id=" + URLEncoder.encode(device, StandardCharsets.UTF_8));
            assertTrue(view, view.contains("\"unknownKeys\":[]"));
            for (String[] member : members) {
                String row = "{\"key\":" + RecommendedMembers.quoted(member[1]) + ",\"value\":"
                        + RecommendedMembers.quoted(member[2]) + ",\"known\":true,\"name\":" + RecommendedMembers.quoted(member[3]);
                assertTrue(row + " in " + view, view.contains(row));
            }
        }
    }
}
