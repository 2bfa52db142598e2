package riskserver;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.nio.charset.StandardCharsets;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import org.junit.Test;

/** Opening sealed situation snapshots, in code and from the command line. */
public class SealedSnapshotTest {
  // Sealed with OpenSSL: AES-256-ECB, key = the ASCII of md5hex("app-1" + "order 42" + "app-1").
  static final String SEALED = "bm0bPZexZ5iAf5R0KV1oJCn0/qc9Xe1VoCvJfWopdBkGMDGoqOdb0XcCfwmvHIkC9LsJ0oAYaXUDGbttf73Phm"
      + "mFwnzp/q24PW/b1OiueWb3MRdTFdXIbOw5uYDZzgp6is/Ppel9nJLjvjEzEBMkKwgNFWWlUXcOZ0unbQ8NGIo9JjYEL9/Ne4ONDLsb7lGuveAz"
      + "SoB9jD85UMOpFCjohzOppppez+N5CxervNpXZ0DzwDI9P3MisEVVio44ofbD";

  @Test
  public void snapshotSealedElsewhereOpensWithItsAppKeyAndText() {
    Map<String, Object> opened = SealedSnapshot.open("app-1", "order 42", SEALED);
    assertEquals("default", opened.get("K3000"));
    assertEquals("T1-abc", opened.get("devTag"));
    assertEquals("store", opened.get("user_channel"));
    assertEquals("[{\"code\": 3, \"event\": 1000, \"msg\": \"hi\", \"ts\": 42}]", opened.get("K350"));
    assertEquals(6, opened.size());
    assertEquals(SEALED, SealedSnapshot.seal("app-1", "order 42", "{\"K3000\": \"default\", \"K350\": \"[{\\\"code\\\": 3, "
        + "\\\"event\\\": 1000, \\\"msg\\\": \\\"hi\\\", \\\"ts\\\": 42}]\", \"devTag\": \"T1-abc\", \"os_type\": \"0\", "
        + "\"timestamp\": \"1700000000000\", \"user_channel\": \"store\"}"));
  }

  @Test
  public void unreadableSnapshotsSayWhy() {
    String[][] cases = {
      {"app-1", "order 43", SEALED, "does not open with this app key and text"},
      {"app-2", "order 42", SEALED, "does not open with this app key and text"},
      {"app-1", "order 42", "not base64!", "not standard Base64"},
      {"app-1", "order 42", "", "empty"},
      {"app-1", "order 42", "AAAA", "not a whole number of AES blocks"},
      {"app-1", "", SealedSnapshot.seal("app-1", "", "[1]"), "not a JSON object"},
    };
    for (String[] c : cases) {
      Object error = SealedSnapshot.open(c[0], c[1], c[2]).get("error");
      assertTrue(c[3] + ": " + error, String.valueOf(error).contains(c[3]));
    }
  }

  @Test
  public void commandLinePrintsTheSnapshotAsIndentedJson() throws Exception {
    Process process = new ProcessBuilder(System.getProperty("risk.server.launcher"), "--open-snapshot", SEALED,
        "--app-key", "app-1", "--text", "order 42").redirectErrorStream(true).start();
    String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    assertTrue(process.waitFor(60, TimeUnit.SECONDS));
    assertEquals(out, 0, process.exitValue());
    assertTrue(out, out.startsWith("{\n  \"K3000\": \"default\",\n"));
    assertTrue(out, out.contains("\n  \"devTag\": \"T1-abc\",\n"));

    Process wrong = new ProcessBuilder(System.getProperty("risk.server.launcher"), "--open-snapshot", SEALED,
        "--app-key", "app-1").redirectErrorStream(true).start();
    String refused = new String(wrong.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    assertTrue(wrong.waitFor(60, TimeUnit.SECONDS));
    assertEquals(refused, 1, wrong.exitValue());
    assertTrue(refused, refused.contains("\"error\": \"the snapshot does not open with this app key and text\""));
  }
}
