package risk.jvm;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The member names the integration guide recommends for the JSON-object callbacks, with their
 * examples, as the reference server's catalogue lists them; {@link #answer()} makes the test host
 * return them.
 */
public final class RecommendedMembers {
    private RecommendedMembers() {
    }

    /** Every recommended member: callback, member name, example, meaning. */
    public static List<String[]> all() throws IOException {
        String catalogue = new String(Files.readAllBytes(Paths.get(System.getenv("RISK_SOURCE_DIR"),
                "tools", "risk-server", "catalogue", "catalogue.json")), StandardCharsets.UTF_8);
        List<String[]> members = new ArrayList<>();
        for (Object entry : (List<?>) Json.object(catalogue).get("recommendedMembers")) {
            Map<?, ?> member = (Map<?, ?>) entry;
            members.add(new String[] {(String) member.get("callback"), (String) member.get("key"),
                (String) member.get("example"), (String) member.get("name")});
        }
        return members;
    }

    /** Each JSON-object callback answers its recommended members with their examples. */
    public static void answer() throws IOException {
        Map<String, StringBuilder> objects = new LinkedHashMap<>();
        for (String[] member : all()) {
            StringBuilder object = objects.computeIfAbsent(member[0], callback -> new StringBuilder());
            object.append(object.length() == 0 ? "{" : ",").append(quoted(member[1])).append(':').append(quoted(member[2]));
        }
        objects.forEach((callback, object) -> Host.returns(callback, object.append('}').toString()));
    }

    /** The text as a JSON string, quotes included. */
    public static String quoted(String text) {
        return '"' + text.replace("\\", "\\\\").replace("\"", "\\\"") + '"';
    }
}
