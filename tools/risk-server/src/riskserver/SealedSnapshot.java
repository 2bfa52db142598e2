package riskserver;

import java.nio.charset.StandardCharsets;
import java.security.GeneralSecurityException;
import java.util.Base64;
import java.util.LinkedHashMap;
import java.util.Map;
import javax.crypto.Cipher;
import javax.crypto.spec.SecretKeySpec;

/**
 * The sealed situation snapshot a device hands its host: standard Base64 of AES-256-ECB (PKCS#7)
 * under the 32 ASCII bytes of the lower-case MD5 hex of app key + text + app key.
 */
final class SealedSnapshot {
  private SealedSnapshot() {}

  static byte[] key(String appKey, String text) {
    String material = appKey + text + appKey;
    return Scheme.hex(Scheme.digest("MD5", material.getBytes(StandardCharsets.UTF_8))).getBytes(StandardCharsets.US_ASCII);
  }

  /** The snapshot's members, or a map with "error" telling what could not be read. */
  static Map<String, Object> open(String appKey, String text, String base64) {
    Map<String, Object> out = new LinkedHashMap<>();
    byte[] sealed;
    try {
      sealed = Base64.getDecoder().decode(base64.trim());
    } catch (IllegalArgumentException e) {
      return error("the snapshot is not standard Base64");
    }
    if (sealed.length == 0) return error("the snapshot is empty (the library gives \"\" when it cannot seal one)");
    if (sealed.length % 16 != 0) {
      return error("the snapshot is not a whole number of AES blocks (" + sealed.length + " bytes)");
    }
    byte[] plain = run(Cipher.DECRYPT_MODE, key(appKey, text), sealed);
    if (plain == null) return error("the snapshot does not open with this app key and text");
    try {
      out.putAll(Json.parseObject(new String(plain, StandardCharsets.UTF_8)));
    } catch (IllegalArgumentException e) {
      return error("the opened snapshot is not a JSON object: " + e.getMessage());
    }
    return out;
  }

  /** Seals a document the way the library does (for tests and tools). */
  static String seal(String appKey, String text, String document) {
    byte[] sealed = run(Cipher.ENCRYPT_MODE, key(appKey, text), document.getBytes(StandardCharsets.UTF_8));
    return Base64.getEncoder().encodeToString(sealed);
  }

  private static Map<String, Object> error(String why) {
    Map<String, Object> out = new LinkedHashMap<>();
    out.put("error", why);
    return out;
  }

  private static byte[] run(int mode, byte[] key, byte[] data) {
    try {
      Cipher cipher = Cipher.getInstance("AES/ECB/PKCS5Padding");
      cipher.init(mode, new SecretKeySpec(key, "AES"));
      return cipher.doFinal(data);
    } catch (GeneralSecurityException e) {
      return null;
    }
  }
}
