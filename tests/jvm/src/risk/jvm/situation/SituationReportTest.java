package risk.jvm.situation;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import org.junit.AfterClass;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.Host;
import risk.jvm.Http;
import risk.jvm.Json;
import risk.jvm.RiskLog;
import risk.jvm.Sdk;
import risk.jvm.token.TokenServer;

/** Situation reports sent by the library to the reference server through "e5ba099". */
public class SituationReportTest {
    private static TokenServer server;

    @BeforeClass
    public static void startServer() throws Exception {
        server = TokenServer.start();
        Sdk.handle();
    }

    @AfterClass
    public static void stopServer() {
        server.close();
    }

    @Before
    public void freshHost() {
        Host.reset();
        server.reset();
    }

    private String report(String appKey, String... pairs) throws InterruptedException {
        return Reports.send(appKey, 0, pairs);
    }

    private String[] toServer(String... more) {
        String[] pairs = Arrays.copyOf(new String[] {"KEY_SITUATION_URL", server.baseUrl()}, 2 + more.length);
        System.arraycopy(more, 0, pairs, 2, more.length);
        return pairs;
    }

    @Test
    public void addressRules() throws Exception {
        String port = server.baseUrl().substring(server.baseUrl().lastIndexOf(':') + 1);
        // The library's default address is not on this machine: the host sends its requests to
        // the reference server instead, and only there.
        Host.answer("fc7ec8a", args -> {
            String url = ((String) args[0]).replace(Reports.defaultBase(), server.baseUrl());
            return url.startsWith(server.baseUrl() + "/") ? Http.post(url, (byte[]) args[1]) : null;
        });
        String[][] cases = {
            // setting, address the host is given, path the server sees (null: none), answered
            {server.baseUrl(), server.baseUrl() + "/udid/sa-m?sign=", "/udid/sa-m", "yes"},
            {server.baseUrl() + "/reports/in", server.baseUrl() + "/reports/in?sign=", "/reports/in", "no"},
            {"http:/127.0.0.1:" + port, "http:/127.0.0.1:" + port + "?sign=", null, "no"},
            {"", Reports.defaultBase() + "/udid/sa-m?sign=", "/udid/sa-m", "yes"},
        };
        for (String[] c : cases) {
            server.reset();
            int posts = Host.callCount("fc7ec8a");
            String answer = report("address-app", "KEY_SITUATION_URL", c[0]);
            String url = (String) Host.calls("fc7ec8a").get(posts).arg(0);
            assertTrue(c[0] + " gave " + url, url.startsWith(c[1]));
            List<String> records = server.records();
            if (c[2] == null) {
                assertEquals(c[0], 0, records.size());
            } else {
                assertEquals(c[0], 1, records.size());
                assertEquals(c[0], c[2], TokenServer.field(records.get(0), "path"));
            }
            assertEquals(c[0] + " answered " + answer, c[3].equals("yes"), !answer.isEmpty());
        }
    }

    @Test
    public void bookkeepingFromTheFirstReportOnAndInALaterProcess() throws Exception {
        String app = "bookkeeping-app";
        // From now on, as the host's HTTP client may send a POST again after a dropped connection.
        server.behave("mode=close", -1);
        assertEquals("", report(app, toServer()));
        Map<String, Object> first = Reports.lastDocument(server);
        server.reset();
        for (String key : new String[] {"last_report_time", "last_fail_times", "K3001", "K3002"}) {
            assertEquals(key, "", first.get(key));
        }
        String firstTime = d.e643706(Sdk.handle(), app, "SITUATION_UP_TIME");
        assertTrue(firstTime, firstTime.matches("\\d{13}"));
        assertEquals("1", d.e643706(Sdk.handle(), app, "SITUATION_ERROR_COUNT"));

        assertFalse(report(app, toServer()).isEmpty());
        Map<String, Object> second = Reports.lastDocument(server);
        assertEquals("1", second.get("last_fail_times"));
        assertEquals("1", second.get("K3001"));
        assertEquals(firstTime, second.get("last_report_time"));
        assertEquals(firstTime, second.get("K3002"));
        assertEquals("0", d.e643706(Sdk.handle(), app, "SITUATION_ERROR_COUNT"));
        String secondTime = d.e643706(Sdk.handle(), app, "SITUATION_UP_TIME");

        ChildJvm.Result child = ChildJvm.run(SituationReportChild.class, server.baseUrl(), app);
        assertEquals(child.output, 0, child.exitCode);
        assertFalse(child.output, child.hasJniWarning());
        assertTrue(child.output, child.output.contains("ANSWER={\"status\":0"));
        Map<String, Object> third = Reports.lastDocument(server);
        assertEquals("0", third.get("last_fail_times"));
        assertEquals(secondTime, third.get("last_report_time"));
    }

    @Test
    public void sceneHostAnswersAndHostObjects() throws Exception {
        String app = "members-app";
        Host.returns("fd7fd33", "null");
        Host.returns("f4bb4fd", "vpn-on");
        Host.returns("fbabaa8", "0");
        Host.returns("fc98f3d", "{\"riskApps\": [\"a.b\", \"c.d\"], \"count\": 2, \"root\": true, \"scene\": \"from-host\"}");
        Host.returns("f822f4e", "{\"services\": \"talkback\", \"enabled\": 3, \"none\": \"null\"}");
        Host.returns("f13a96a", "not json");
        report(app, toServer());
        Map<String, Object> members = Reports.lastDocument(server);
        assertEquals("default", members.get("scene"));
        assertFalse(members.containsKey("isProxy"));
        assertEquals("vpn-on", members.get("vpn"));
        assertEquals("true", members.get("isCloudPhone"));
        assertEquals(Arrays.asList("a.b", "c.d"), members.get("riskApps"));
        assertEquals(2L, members.get("count"));
        assertEquals(Boolean.TRUE, members.get("root"));
        assertEquals("talkback", members.get("services"));
        assertFalse(members.containsKey("enabled"));
        assertFalse(members.containsKey("none"));
        assertEquals("0", members.get("os_type"));
        assertEquals("true", members.get("is_active"));
        assertEquals("v7_6_3r_6b0034a9", members.get("version"));

        d.efa82dd(Sdk.handle(), app, "checkout");
        report(app, toServer());
        assertEquals("checkout", Reports.lastDocument(server).get("scene"));
    }

    @Test
    public void hostTextAndEventHistory() throws Exception {
        String app = "events-app";
        d.e9cb1c6(Sdk.handle());
        // Events the checks found on this machine are delivered at once; without any, the
        // report carries no history.
        boolean eventsHeld = Host.awaitCalls("f4887c4", 1, 1000);
        report(app, toServer());
        Map<String, Object> before = Reports.lastDocument(server);
        assertEquals(eventsHeld, before.containsKey("K350"));
        assertFalse(before.containsKey("K3211"));
        assertFalse(before.containsKey("K3211-s"));

        Host.returns("f822f4e", "{\"K3211-s\": \"from a host object\"}");
        report(app, toServer());
        assertEquals("from a host object", Reports.lastDocument(server).get("K3211-s"));

        Host.reset();
        d.e513ceb(1000, 3, "situation: the host's text");
        assertTrue(Host.awaitCalls("f4887c4", 1, 5000));
        report(app, toServer());
        Map<String, Object> after = Reports.lastDocument(server);
        assertEquals("true", after.get("K3211"));
        assertEquals("situation: the host's text", after.get("K3211-s"));
        List<Object> history = Json.array((String) after.get("K350"));
        assertTrue(history.toString(), history.toString().contains("situation: the host's text"));
    }

    @Test
    public void tokenStates() throws Exception {
        String app = "token-app";
        int degraded = RiskLog.count('E', "degrade token detected");
        assertFalse(report(app, toServer()).isEmpty());
        assertFalse(Reports.lastDocument(server).containsKey("devTag"));
        assertEquals(degraded + 1, RiskLog.count('E', "degrade token detected"));
        assertEquals("only the report: no token was asked for", 1, server.count());

        String token = d.e19e709(Sdk.handle(), app, new String[] {"KEY_URL", server.baseUrl()});
        assertFalse(token, token.contains("!"));
        String device = TokenServer.field(server.records().get(1), "K58");
        assertNotNull(device);
        String answer = report(app, toServer());
        assertEquals(token, Reports.lastDocument(server).get("devTag"));
        assertTrue(answer, answer.contains("\"device\":\"" + device + "\""));
        assertEquals(degraded + 1, RiskLog.count('E', "degrade token detected"));
    }

    @Test
    public void answersAndMisbehaviours() throws Exception {
        String app = "answers-app";
        // The host waits 1 s for an answer, so that a delay of 2 s goes unanswered.
        Host.answer("fc7ec8a", args -> TokenServer.post((String) args[0], (byte[]) args[1], 1000));
        String[][] cases = {
            // behaviour, what the host is handed (null: any answer), or "" for none
            {"mode=ok", null},
            {"mode=status&status=-10006", "{\"status\":-10006,"},
            {"mode=type1001", null},
            {"mode=http_error", null},
            {"mode=empty_payload", ""},
            {"mode=garbage", ""},
            {"mode=truncated", ""},
            {"mode=close", ""},
            {"mode=bad_sign", ""},
            {"mode=delay&ms=2000", ""},
        };
        int unanswered = 0;
        Map<String, Object> answered = null;
        for (String[] c : cases) {
            // From now on, as the host's HTTP client may send a POST again after a dropped connection.
            server.behave(c[0], -1);
            String answer = report(app, toServer());
            if (c[1] == null) {
                assertTrue(c[0] + ": " + answer, answer.startsWith("{\"status\":0,\"members\":"));
            } else if (c[1].isEmpty()) {
                assertEquals(c[0], "", answer);
            } else {
                assertTrue(c[0] + ": " + answer, answer.startsWith(c[1]));
            }
            Map<String, Object> record = Reports.records(server).get(0);
            if (!c[0].startsWith("mode=delay")) {
                // A dropped connection is the server's own action, not a code the library is known to end with.
                boolean serverSaw = record.get("failureCode") != null || "close".equals(record.get("serverAction"));
                assertEquals(c[0] + ": the server's own view", answer.isEmpty(), serverSaw);
            }
            if (answered == null) {
                answered = record;
            }
            server.reset();
            unanswered = answer.isEmpty() ? unanswered + 1 : 0;
            assertEquals(c[0], String.valueOf(unanswered), d.e643706(Sdk.handle(), app, "SITUATION_ERROR_COUNT"));
        }
        Map<?, ?> document = (Map<?, ?>) answered.get("situation");
        assertEquals("{\"status\":0,\"members\":" + document.size() + "}", answered.get("answer"));
        assertEquals("/udid/sa-m", answered.get("path"));
        assertNull(answered.get("failureCode"));
    }
}
