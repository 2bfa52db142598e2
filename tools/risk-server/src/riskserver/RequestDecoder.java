package riskserver;

import com.google.protobuf.InvalidProtocolBufferException;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.TreeMap;

/**
 * Opens a token request captured elsewhere (its body and the query string of its address) into
 * readable maps: the query, the scheme, whether the signature holds, the header, and every
 * collected key with its name from the catalogue.
 */
final class RequestDecoder {
  private RequestDecoder() {}

  /**
   * The request's fields and data; "error" tells what could not be read. The query may be a whole
   * address or start with "?"; a null appKey means the query's own.
   */
  static Map<String, Object> decode(byte[] body, String query, String appKey) {
    Map<String, Object> out = new LinkedHashMap<>();
    Map<String, String> fields;
    try {
      fields = RiskServer.parseQuery(query.substring(query.indexOf('?') + 1).trim());
    } catch (IllegalArgumentException e) {
      out.put("error", "the query string has a malformed escape");
      return out;
    }
    out.put("query", fields);
    String key = appKey != null ? appKey : fields.get("appKey");
    if (key == null || key.isEmpty()) {
      out.put("error", "no app key: the query has no appKey and --app-key was not given");
      return out;
    }
    String alg = fields.get("alg");
    if (alg != null && !alg.equals("gm")) {
      out.put("error", "unknown alg " + alg);
      return out;
    }
    out.put("alg", alg == null ? "legacy" : alg);
    out.put("bodyBytes", body.length);
    Scheme scheme = Scheme.forMark(alg, key);
    byte[] archive = body.length == 0 ? null : scheme.decrypt(body);
    byte[] payload = archive == null ? null : Container.unpack(archive);
    if (payload == null) {
      out.put("error", "the body does not decipher and unzip with this app key");
      return out;
    }
    String sign = scheme.sign(payload);
    out.put("signValid", sign.equals(fields.get("sign")));
    if (!sign.equals(fields.get("sign"))) out.put("expectedSign", sign);
    Map<String, Object> read;
    try {
      read = PayloadReader.read(payload);
    } catch (InvalidProtocolBufferException e) {
      out.put("error", "the payload is not a request envelope");
      return out;
    }
    out.putAll(read);
    out.put("names", names(read.get("data")));
    return out;
  }

  // Each collected key's name, "unknown" where the catalogue has none.
  private static Map<String, String> names(Object data) {
    Catalogue catalogue = Catalogue.get();
    Map<String, String> names = new TreeMap<>();
    for (Object key : ((Map<?, ?>) data).keySet()) {
      Map<String, Object> entry = catalogue.key((String) key);
      names.put((String) key, entry == null ? "unknown" : String.valueOf(entry.get("name")));
    }
    return names;
  }
}
