package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.token.TokenServer;

/**
 * An instrumentation agent arriving after the SDK's creation, each case a child JVM that loads
 * the fixture library once the SDK exists: a page of code mapped from a memory file named as the
 * agent's library, and a thread named as the agent's script loop. The debugger watch's next round
 * finds each (the child waits for the delivery up to 10 s; a round is 3 s).
 */
public class AgentAfterStartTest {
    private static TokenServer server;
    private static Path temporary;

    @BeforeClass
    public static void start() throws Exception {
        server = TokenServer.start();
        temporary = Files.createTempDirectory(Paths.get(System.getProperty("risk.work.dir")), "agent");
    }

    @AfterClass
    public static void stop() {
        server.close();
    }

    private static List<String> agentEvents(String caseName) {
        List<String> agent = new ArrayList<>();
        for (String event : RootEmulatorHistory.eventsOfType(RootEmulatorHistory.recordOf(server, caseName), 5)) {
            if (event.startsWith("5/36/")) agent.add(event);
        }
        return agent;
    }

    private static InjectionChild.Run afterStart(String caseName, String action) throws Exception {
        Path library = InjectionChild.fixtureCopy(temporary.resolve(caseName.replace(' ', '-') + "/libloader.so"));
        InjectionChild.Run run = new InjectionChild.Run(caseName);
        run.after.add(library.toString());
        if (action != null) {
            run.environment.put("RISK_FIXTURE_ON_LOAD", action);
            run.expected.add("5/36");
        }
        return InjectionChild.run(server, run);
    }

    @Test
    public void aLibraryLoadedAfterTheStartThatDoesNothingOfTheAgents() throws Exception {
        afterStart("plain loader", null);
        assertEquals(new ArrayList<String>(), agentEvents("plain loader"));
    }

    @Test
    public void codeMappedFromAMemoryFileNamedAsTheAgent() throws Exception {
        InjectionChild.Run run = afterStart("memory file", "memory-file:frida-agent-64.so");
        assertTrue(run.toString(), run.delivered().contains("5/36"));
        assertTrue(agentEvents("memory file").toString(),
                agentEvents("memory file").contains("5/36/mapped file /memfd:frida-agent-64.so (deleted)"));
    }

    @Test
    public void aThreadNamedAsTheAgentsScriptLoop() throws Exception {
        InjectionChild.Run run = afterStart("named thread", "named-thread:gum-js-loop");
        assertTrue(run.toString(), run.delivered().contains("5/36"));
        assertEquals(List.of("5/36/thread gum-js-loop"), agentEvents("named thread"));
    }
}
