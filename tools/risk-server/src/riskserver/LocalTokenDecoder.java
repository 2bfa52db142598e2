package riskserver;

import java.util.Base64;
import java.util.LinkedHashMap;
import java.util.Map;

/** Reads a Local token (made on a device without the server) back into its collected data. */
final class LocalTokenDecoder {
  private LocalTokenDecoder() {}

  /** The token's fields and data; "error" tells what could not be read. */
  static Map<String, Object> decode(String token, String appKey) {
    Map<String, Object> out = new LinkedHashMap<>();
    String[] parts = token.trim().split("!", -1);
    if (parts.length != 6) {
      out.put("error", "a Local token has 6 fields separated by \"!\", found " + parts.length);
      return out;
    }
    String key = appKey != null ? appKey : parts[1];
    out.put("appKey", parts[1]);
    out.put("sdkVersion", parts[3]);
    out.put("alg", parts[4].isEmpty() ? "legacy" : parts[4]);
    out.put("code", parts[5]);
    Scheme scheme = Scheme.forMark(parts[4], key);
    byte[] cipher;
    try {
      cipher = Base64.getUrlDecoder().decode(parts[0]);
    } catch (IllegalArgumentException e) {
      out.put("error", "the first field is not URL-safe Base64");
      return out;
    }
    byte[] archive = scheme.decrypt(cipher);
    byte[] payload = archive == null ? null : Container.unpack(archive);
    if (payload == null) {
      out.put("error", "the payload does not decipher with this app key");
      return out;
    }
    out.put("signValid", scheme.sign(payload).equals(parts[2]));
    try {
      out.putAll(PayloadReader.read(payload));
    } catch (com.google.protobuf.InvalidProtocolBufferException e) {
      out.put("error", "the payload is not a request envelope");
    }
    return out;
  }
}
