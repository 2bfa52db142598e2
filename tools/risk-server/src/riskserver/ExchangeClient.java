package riskserver;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.HttpURLConnection;
import java.net.URL;
import java.nio.charset.StandardCharsets;

/**
 * Posts a payload the way the library's exchange does: signed, packed into the container,
 * enciphered, with the query "sign", "appKey", "app", "version" (and "alg=gm"); the answer is
 * deciphered and unpacked. For tests and for sending a situation document by hand.
 */
final class ExchangeClient {
  static final String DEFAULT_PACKAGE = "com.qv.risk.testapp";
  static final String DEFAULT_VERSION = "v7_6_3r_6b0034a9";

  private ExchangeClient() {}

  /** The library's view of one exchange: code 0 with the answer text, or its failure code. */
  static final class Answer {
    final int httpStatus; // -1 without a reply
    final int code;
    final byte[] plain; // null unless code is 0

    Answer(int httpStatus, int code, byte[] plain) {
      this.httpStatus = httpStatus;
      this.code = code;
      this.plain = plain;
    }

    String text() {
      return plain == null ? null : new String(plain, StandardCharsets.UTF_8);
    }
  }

  static String query(String appKey, String alg, String packageName, String version, String sign) {
    String query = "?sign=" + encode(sign) + "&appKey=" + encode(appKey) + "&app=" + encode(packageName)
        + "&version=" + encode(version);
    return "gm".equals(alg) ? query + "&alg=" + encode("gm") : query;
  }

  static Answer send(String url, String appKey, String alg, String packageName, String version,
      byte[] payload, int timeoutMs) {
    Scheme scheme = Scheme.forMark(alg, appKey);
    String full = url + query(appKey, alg, packageName, version, scheme.sign(payload));
    byte[] body = scheme.encrypt(Container.pack(payload));
    HttpURLConnection connection = null;
    try {
      connection = (HttpURLConnection) new URL(full).openConnection();
      connection.setRequestMethod("POST");
      connection.setConnectTimeout(timeoutMs);
      connection.setReadTimeout(timeoutMs);
      connection.setDoOutput(true);
      try (OutputStream out = connection.getOutputStream()) {
        out.write(body);
      }
      int status = connection.getResponseCode();
      byte[] reply;
      // Read to the end and closed, the connection goes back to the keep-alive cache, as a host's would.
      try (InputStream in = status >= 400 ? connection.getErrorStream() : connection.getInputStream()) {
        reply = in == null ? new byte[0] : in.readAllBytes();
      }
      byte[] archive = reply.length == 0 ? null : scheme.decrypt(reply);
      if (archive == null || archive.length == 0) return new Answer(status, FailureCode.NOT_DECIPHERED, null);
      byte[] text = Container.unpack(archive);
      if (text == null || text.length == 0) return new Answer(status, FailureCode.NOT_UNPACKED, null);
      return new Answer(status, 0, text);
    } catch (IOException e) {
      if (connection != null) connection.disconnect();
      return new Answer(-1, FailureCode.NO_REPLY, null);
    }
  }

  // Letters, digits and "-._~" as they are, a space as "+", every other byte as %XX.
  static String encode(String text) {
    StringBuilder out = new StringBuilder();
    for (byte b : text.getBytes(StandardCharsets.UTF_8)) {
      char c = (char) (b & 0xFF);
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || "-._~".indexOf(c) >= 0) {
        out.append(c);
      } else if (c == ' ') {
        out.append('+');
      } else {
        out.append(String.format("%%%02X", (int) c));
      }
    }
    return out.toString();
  }
}
