package riskserver;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.net.HttpURLConnection;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.util.Map;
import java.util.TreeMap;
import riskserver.proto.Envelope.KeyValue;
import riskserver.proto.Envelope.KeyValueSet;
import riskserver.proto.Envelope.MessageType;
import riskserver.proto.Envelope.RequestEnvelope;
import riskserver.proto.Envelope.RequestHeader;
import riskserver.proto.Envelope.ResponseEnvelope;
import riskserver.proto.Envelope.TokenReply;

/** Requests to a server under test, built as the library builds them. */
final class TestClient {
  final String baseUrl;

  TestClient(String baseUrl) {
    this.baseUrl = baseUrl;
  }

  static final class Reply {
    final int status;
    final String body;

    Reply(int status, String body) {
      this.status = status;
      this.body = body;
    }
  }

  /** A token request carrying the given collected data; returns the issued token. */
  String token(String appKey, String alg, Map<String, String> data) throws Exception {
    KeyValueSet.Builder set = KeyValueSet.newBuilder();
    new TreeMap<>(data).forEach((key, value) -> set.addEntries(KeyValue.newBuilder().setKey(key).setValue(value)));
    RequestEnvelope envelope = RequestEnvelope.newBuilder()
        .setHeader(RequestHeader.newBuilder().setAppKey(appKey).setSdkVersion(ExchangeClient.DEFAULT_VERSION))
        .setType(MessageType.TYPE_DEVICE_TOKEN).setPayload(set.build().toByteString()).build();
    ExchangeClient.Answer answer = ExchangeClient.send(baseUrl + "/udid/m1", appKey, alg, ExchangeClient.DEFAULT_PACKAGE,
        ExchangeClient.DEFAULT_VERSION, envelope.toByteArray(), 10000);
    if (answer.code != 0) throw new IllegalStateException("token exchange failed: " + answer.code);
    return TokenReply.parseFrom(ResponseEnvelope.parseFrom(answer.plain).getPayload()).getToken();
  }

  ExchangeClient.Answer situation(String appKey, String alg, String document) {
    return ExchangeClient.send(baseUrl + "/udid/sa-m", appKey, alg, ExchangeClient.DEFAULT_PACKAGE,
        ExchangeClient.DEFAULT_VERSION, document.getBytes(StandardCharsets.UTF_8), 10000);
  }

  Reply get(String path) {
    return call("GET", path, null, null);
  }

  Reply post(String path, String contentType, String body) {
    return call("POST", path, contentType, body);
  }

  Reply form(String path, String... namesAndValues) {
    StringBuilder body = new StringBuilder();
    for (int i = 0; i + 1 < namesAndValues.length; i += 2) {
      if (body.length() > 0) body.append('&');
      body.append(ExchangeClient.encode(namesAndValues[i])).append('=').append(ExchangeClient.encode(namesAndValues[i + 1]));
    }
    return post(path, "application/x-www-form-urlencoded", body.toString());
  }

  private Reply call(String method, String path, String contentType, String body) {
    HttpURLConnection connection = null;
    try {
      connection = (HttpURLConnection) new URL(baseUrl + path).openConnection();
      connection.setRequestMethod(method);
      connection.setConnectTimeout(10000);
      connection.setReadTimeout(10000);
      if (body != null) {
        connection.setDoOutput(true);
        if (contentType != null) connection.setRequestProperty("Content-Type", contentType);
        try (OutputStream out = connection.getOutputStream()) {
          out.write(body.getBytes(StandardCharsets.UTF_8));
        }
      }
      int status = connection.getResponseCode();
      InputStream in = status >= 400 ? connection.getErrorStream() : connection.getInputStream();
      return new Reply(status, in == null ? "" : new String(in.readAllBytes(), StandardCharsets.UTF_8));
    } catch (IOException e) {
      throw new UncheckedIOException(e);
    } finally {
      if (connection != null) connection.disconnect();
    }
  }
}
