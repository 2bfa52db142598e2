package risk.jvm.reliability;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.concurrent.TimeUnit;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.store.StoreReadChild;
import risk.jvm.token.TokenServer;

/**
 * Processes killed (SIGKILL) while they refresh their token: after every kill the stored pair
 * is a token the server issued with its own time of receipt, or with an older time (the pair
 * then expires sooner), never an older token with a newer time.
 */
public class TokenKillTest {
    private static final String APP = "kill-app";
    private static final String TOKEN_NAME = "e150beba69983d909657d9003c0a4378";
    private static final String TIME_NAME = "eca0f8197edb14b1f0054232fe919e5c";
    private static final int MAX_KILLS = 25;
    private static final int MIN_KILLS = 3;
    private static final long TIME_BUDGET_MS = 60000;

    /** An issued token and when the server issued it. */
    private static final class Issued {
        final String token;
        final long issuedAt;

        Issued(String token, long issuedAt) {
            this.token = token;
            this.issuedAt = issuedAt;
        }
    }

    private static List<Issued> issued(TokenServer server) {
        List<Issued> all = new ArrayList<>();
        for (String record : server.records()) {
            String token = TokenServer.field(record, "token");
            if (token != null) {
                all.add(new Issued(token, Long.parseLong(TokenServer.field(record, "issuedAt"))));
            }
        }
        return all;
    }

    private static int tokensPrinted(Path output) throws IOException {
        String text = new String(Files.readAllBytes(output), StandardCharsets.UTF_8);
        return text.split("TOKEN=", -1).length - 1;
    }

    /** The stored token and time, as a new process reads them. */
    private static String[] storedPair() throws Exception {
        ChildJvm.Result child = ChildJvm.run(StoreReadChild.class, APP + "/" + TOKEN_NAME, APP + "/" + TIME_NAME);
        assertEquals(child.output, 0, child.exitCode);
        assertFalse(child.output, child.hasJniWarning());
        return new String[] {value(child.output, TOKEN_NAME), value(child.output, TIME_NAME)};
    }

    private static String value(String output, String name) {
        String hex = output.replaceAll("(?s).*VALUE " + APP + "/" + name + "=([0-9a-f]*).*", "$1");
        byte[] bytes = new byte[hex.length() / 2];
        for (int i = 0; i < bytes.length; i++) {
            bytes[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        }
        return new String(bytes, StandardCharsets.UTF_8);
    }

    @Test
    public void killedRefreshLeavesAnIssuedPairOrAnOlderTime() throws Exception {
        Random random = new Random(20261222);
        int kills = 0;
        int pairsWhole = 0;
        int olderTimes = 0;
        long start = System.currentTimeMillis();
        try (TokenServer server = TokenServer.start()) {
            while (kills < MAX_KILLS && (kills < MIN_KILLS || System.currentTimeMillis() - start < TIME_BUDGET_MS)) {
                Path output = Files.createTempFile(Paths.get(System.getProperty("risk.work.dir")), "refresher", ".txt");
                Process refresher = ChildJvm.start(new ChildJvm.Launch(), output, TokenRefreshChild.class,
                        server.baseUrl(), APP);
                try {
                    // Under way once it has refreshed; then killed at a random moment of a refresh.
                    long deadline = System.currentTimeMillis() + 60000;
                    while (tokensPrinted(output) == 0 && refresher.isAlive() && System.currentTimeMillis() < deadline) {
                        Thread.sleep(5);
                    }
                    assertTrue(new String(Files.readAllBytes(output), StandardCharsets.UTF_8),
                            refresher.isAlive() && tokensPrinted(output) > 0);
                    Thread.sleep(random.nextInt(150));
                } finally {
                    refresher.destroyForcibly();  // SIGKILL
                    refresher.waitFor(60, TimeUnit.SECONDS);
                }
                String printed = new String(Files.readAllBytes(output), StandardCharsets.UTF_8);
                assertFalse(printed, ChildJvm.JNI_WARNING.matcher(printed).find());
                Files.delete(output);
                kills++;

                String[] pair = storedPair();
                List<Issued> issued = issued(server);
                int index = -1;
                for (int i = 0; i < issued.size(); i++) {
                    if (issued.get(i).token.equals(pair[0])) {
                        index = i;
                    }
                }
                String seen = "after kill " + kills + ": token " + pair[0] + ", time " + pair[1];
                assertTrue(seen + " is not a token the server issued", index >= 0);
                long time = Long.parseLong(pair[1]);
                assertTrue(seen + ": before any token was issued", time >= issued.get(0).issuedAt);
                if (index + 1 < issued.size()) {
                    // The next token was asked for after this one was received and stored.
                    assertTrue(seen + ": a newer token's time on an older token",
                            time < issued.get(index + 1).issuedAt);
                }
                if (time >= issued.get(index).issuedAt) {
                    pairsWhole++;
                } else {
                    olderTimes++;
                }
            }
        }
        System.out.println("kills " + kills + ", whole pairs " + pairsWhole + ", older times " + olderTimes);
        assertTrue(kills >= MIN_KILLS);
    }
}
