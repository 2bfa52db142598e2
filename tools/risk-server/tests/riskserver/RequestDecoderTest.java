package riskserver;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HexFormat;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import org.junit.Test;

/** Token requests captured elsewhere, opened in code and from the command line. */
public class RequestDecoderTest {
  // Made without the library's or the server's code by make_captured_requests.py (hashlib, zipfile,
  // OpenSSL's SM4, an XXTEA of its own), app key "demo-app-key".
  static final String LEGACY_QUERY = "?sign=3d593d75afbda324e2aae8367cb96939&appKey=demo-app-key"
      + "&app=com.qv.risk.testapp&version=v7_6_3r_6b0034a9";
  static final String LEGACY_BODY = "fd36bf8a231873461d26424353d575e7779dbaccc6c57959074694e8f678b15dde0d9e480aba21e45303b248c975cca1"
      + "57a28887170f9eab6e1cdf703cd3de18ece30f2c8e62ff75c64da1be23039e140fbe3ada14d80164b9a15ed5ea6addd3"
      + "e47c16dc9194ec692b31f8cc58e02a5f49208ec8e86c73c3ef136d46b1f39a3107726013bf7e967ca1a191009d4f5308"
      + "ee03f4161b53b460cf6578334cd325c3477bf37e5528b53a1fe72555f7230e7024df8c104ddf92b870ceed453725cef8"
      + "28b0b88b80da676fec87e5b9f026dea0dae0cdfb446e53c1";
  static final String GM_QUERY = "?sign=9bfa1fea864e5b883848800d40168daf48bce7bc3c339a935ac92bc943bbf1d9&appKey=demo-app-key"
      + "&app=com.qv.risk.testapp&version=v7_6_3r_6b0034a9&alg=gm";
  static final String GM_BODY = "23a2bf52fa004527cedfc784f47a1e2970d8ba0bcaa26f473d69331bf86403b2194718c6f2adc6737fb85ab5c7f3b1c2"
      + "fe83d70c151c8cbbfa180ddc2b6de9df2f99dfdf7db20917d546450aa51f54ede5754cc66568a2ac1ee9a720ac1b97f4"
      + "ed8dc78dd753f5fbab622d16bd5870c4d71ce1862a60c15c03684d6a8a7fe0db5c4ed28713c1cd2a22bfd4c14e549df2"
      + "a98fb056b85c04f6307ae23018ba450e350b5d62d4ab41ab5cb49af91334be077357475b8a0e7d90d28546eacd376172"
      + "7ba7bdce2c3f08ad9545427e154d042631827efd09a656384a596696638e3774";

  static byte[] bytes(String hex) {
    return HexFormat.of().parseHex(hex);
  }

  @Test
  public void bothSchemesOpenWithTheirSignatureChecked() {
    String[][] cases = {{"legacy", LEGACY_QUERY, LEGACY_BODY}, {"gm", GM_QUERY, GM_BODY}};
    for (String[] c : cases) {
      Map<String, Object> decoded = RequestDecoder.decode(bytes(c[2]), c[1], null);
      assertEquals(c[0] + ": " + decoded, null, decoded.get("error"));
      assertEquals(c[0], c[0], decoded.get("alg"));
      assertEquals(c[0], true, decoded.get("signValid"));
      assertEquals(c[0], 1002, decoded.get("type"));
      assertEquals(c[0], Map.of("K451", "1797938996054", "user_channel", "demo"), decoded.get("data"));
      assertEquals(c[0], "request built, ms", ((Map<?, ?>) decoded.get("names")).get("K451"));
      assertEquals(c[0], "demo-app-key", ((Map<?, ?>) decoded.get("header")).get("app_key"));
    }
  }

  @Test
  public void whatDoesNotHoldIsSaid() {
    String otherSign = LEGACY_QUERY.replace("sign=3d", "sign=4d");
    Map<String, Object> forged = RequestDecoder.decode(bytes(LEGACY_BODY), otherSign, null);
    assertEquals(false, forged.get("signValid"));
    assertTrue(String.valueOf(forged.get("expectedSign")).startsWith("3d593d75"));
    String[][] cases = {
      {LEGACY_BODY, LEGACY_QUERY, "other-key", "does not decipher"},
      {GM_BODY, LEGACY_QUERY, null, "does not decipher"},
      {"", GM_QUERY, null, "does not decipher"},
      {LEGACY_BODY, "sign=x&app=a", null, "no app key"},
      {LEGACY_BODY, LEGACY_QUERY + "&alg=aes", null, "unknown alg"},
      {LEGACY_BODY, "sign=%zz&appKey=demo-app-key", null, "malformed escape"},
    };
    for (String[] c : cases) {
      Object error = RequestDecoder.decode(bytes(c[0]), c[1], c[2]).get("error");
      assertTrue(c[3] + ": " + error, String.valueOf(error).contains(c[3]));
    }
  }

  @Test
  public void commandLineOpensABodyFileWithItsWholeAddress() throws Exception {
    Path body = Files.createTempFile("request", ".bin");
    try {
      Files.write(body, bytes(GM_BODY));
      Process process = new ProcessBuilder(System.getProperty("risk.server.launcher"), "--decode-request",
          body.toString(), "--query", "http://127.0.0.1:8080/udid/m1" + GM_QUERY).redirectErrorStream(true).start();
      String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
      assertTrue(process.waitFor(60, TimeUnit.SECONDS));
      assertEquals(out, 0, process.exitValue());
      assertTrue(out, out.contains("\n  \"signValid\": true,\n"));
      assertTrue(out, out.contains("\"user_channel\": \"demo\""));

      Process wrong = new ProcessBuilder(System.getProperty("risk.server.launcher"), "--decode-request",
          body.toString(), "--query", GM_QUERY, "--app-key", "other-key").redirectErrorStream(true).start();
      String refused = new String(wrong.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
      assertTrue(wrong.waitFor(60, TimeUnit.SECONDS));
      assertEquals(refused, 1, wrong.exitValue());
      assertTrue(refused, refused.contains("does not decipher"));
    } finally {
      Files.delete(body);
    }
  }
}
