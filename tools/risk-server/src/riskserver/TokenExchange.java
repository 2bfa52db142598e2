package riskserver;

import com.google.protobuf.ByteString;
import com.google.protobuf.InvalidProtocolBufferException;
import java.net.URI;
import java.nio.charset.StandardCharsets;
import java.security.SecureRandom;
import java.util.Arrays;
import java.util.Map;
import java.util.concurrent.atomic.AtomicLong;
import java.util.function.Function;
import riskserver.proto.Envelope.MessageType;
import riskserver.proto.Envelope.ResponseEnvelope;
import riskserver.proto.Envelope.ServerStatus;
import riskserver.proto.Envelope.TokenReply;

/** Reads one enciphered exchange and builds the server's answer to it. */
final class TokenExchange {
  static final String SITUATION_PATH = "/udid/sa-m";
  private static final String[] REQUIRED = {"sign", "appKey", "app", "version"};
  private static final SecureRandom RANDOM = new SecureRandom();
  private static final AtomicLong ISSUED = new AtomicLong();

  private TokenExchange() {}

  static final class Outcome {
    final int status;
    final byte[] body;
    final boolean closeConnection;
    final boolean rejected; // answered with a plain text that tells why

    Outcome(int status, byte[] body, boolean closeConnection) {
      this(status, body, closeConnection, false);
    }

    private Outcome(int status, byte[] body, boolean closeConnection, boolean rejected) {
      this.status = status;
      this.body = body;
      this.closeConnection = closeConnection;
      this.rejected = rejected;
    }

    static Outcome rejected(int status, String why, Map<String, Object> record) {
      record.put("error", why);
      return new Outcome(status, (why + "\n").getBytes(StandardCharsets.UTF_8), false, true);
    }
  }

  /** tokenOwner: the installation identifier a token was issued to, or null. */
  static Outcome answer(URI uri, byte[] body, Behaviour behaviour, Map<String, Object> record,
      Function<String, String> tokenOwner) {
    boolean situation = uri.getPath().equals(SITUATION_PATH);
    record.put("kind", situation ? "situation" : "token");
    Outcome outcome = read(uri, body, behaviour, record, situation, tokenOwner);
    int code = FailureCode.of(behaviour, outcome, situation);
    if (code != 0) record.put("failureCode", code);
    String action = FailureCode.serverAction(behaviour);
    if (action != null) record.put("serverAction", action);
    return outcome;
  }

  private static Outcome read(URI uri, byte[] body, Behaviour behaviour, Map<String, Object> record,
      boolean situation, Function<String, String> tokenOwner) {
    Map<String, String> query = RiskServer.parseQuery(uri.getRawQuery());
    record.put("query", query);
    for (String name : REQUIRED) {
      if (query.getOrDefault(name, "").isEmpty()) return Outcome.rejected(400, "missing query value " + name, record);
    }
    String alg = query.get("alg");
    if (alg != null && !alg.equals("gm")) return Outcome.rejected(400, "unknown alg " + alg, record);
    Scheme scheme = Scheme.forMark(alg, query.get("appKey"));
    record.put("alg", alg == null ? "legacy" : alg);
    record.put("bodyBytes", body.length);

    byte[] archive = body.length == 0 ? null : scheme.decrypt(body);
    byte[] payload = archive == null ? null : Container.unpack(archive);
    if (payload == null) return Outcome.rejected(400, "body does not decipher and unzip", record);
    record.put("payloadBytes", payload.length);
    boolean signValid = scheme.sign(payload).equals(query.get("sign"));
    record.put("signValid", signValid);
    if (!signValid || behaviour.mode == Behaviour.Mode.BAD_SIGN) {
      record.put("refused", "signature");
      claimedDevice(payload, situation, record, tokenOwner);
      return Outcome.rejected(403, "bad sign", record);
    }

    byte[] plain;
    if (situation) {
      plain = SituationReport.read(payload, behaviour, record, tokenOwner);
      if (plain == null) return Outcome.rejected(400, (String) record.get("error"), record);
    } else {
      try {
        record.putAll(PayloadReader.read(payload));
      } catch (InvalidProtocolBufferException e) {
        return Outcome.rejected(400, "payload is not a request envelope", record);
      }
      plain = tokenResponse(behaviour, record);
    }
    return shaped(behaviour, scheme, plain);
  }

  // Whom a refused payload says it comes from: the data of a token request (kept, marked refused),
  // or the owner of a report's token. A payload that does not read names no one.
  private static void claimedDevice(byte[] payload, boolean situation, Map<String, Object> record,
      Function<String, String> tokenOwner) {
    if (!situation) {
      try {
        record.putAll(PayloadReader.read(payload));
      } catch (InvalidProtocolBufferException e) {
        // names no one
      }
      return;
    }
    try {
      Object devTag = Json.parseObject(new String(payload, StandardCharsets.UTF_8)).get("devTag");
      String device = devTag instanceof String ? tokenOwner.apply((String) devTag) : null;
      if (device != null) record.put("device", device);
    } catch (IllegalArgumentException e) {
      // names no one
    }
  }

  // The response envelope, bent the way the behaviour asks.
  private static byte[] tokenResponse(Behaviour behaviour, Map<String, Object> record) {
    String token = freshToken();
    if (behaviour.mode == Behaviour.Mode.EMPTY_TOKEN) token = "";
    if (behaviour.mode == Behaviour.Mode.NUL_TOKEN) token = "\0" + token;
    TokenReply.Builder reply = TokenReply.newBuilder().setToken(token);
    if (behaviour.installId != null) reply.setInstallationId(behaviour.installId);
    ResponseEnvelope.Builder envelope = ResponseEnvelope.newBuilder()
        .setType(MessageType.forNumber(1002)).setStatus(ServerStatus.forNumber(0)).setPayload(reply.build().toByteString());
    switch (behaviour.mode) {
      case STATUS: envelope.setStatus(ServerStatus.forNumber(behaviour.status)); break;
      case TYPE_1001: envelope.setType(MessageType.forNumber(1001)); break;
      case EMPTY_PAYLOAD: envelope.setPayload(ByteString.EMPTY); break;
      case EMPTY_TOKEN: case NUL_TOKEN: break;
      default:
        record.put("token", reply.getToken());
        record.put("issuedAt", String.valueOf(System.currentTimeMillis()));
    }
    if (behaviour.installId != null) record.put("installId", behaviour.installId);
    return envelope.build().toByteArray();
  }

  private static Outcome shaped(Behaviour behaviour, Scheme scheme, byte[] plain) {
    switch (behaviour.mode) {
      case CLOSE:
        return new Outcome(0, new byte[0], true);
      case GARBAGE: {
        byte[] noise = new byte[61];
        RANDOM.nextBytes(noise);
        return new Outcome(200, noise, false);
      }
      case TRUNCATED: {
        byte[] archive = Container.pack(plain);
        return new Outcome(200, scheme.encrypt(Arrays.copyOf(archive, archive.length / 2)), false);
      }
      case HTTP_ERROR:
        return new Outcome(500, scheme.encrypt(Container.pack(plain)), false);
      default:
        return new Outcome(200, scheme.encrypt(Container.pack(plain)), false);
    }
  }

  private static String freshToken() {
    byte[] random = new byte[12];
    RANDOM.nextBytes(random);
    return "T" + ISSUED.incrementAndGet() + "-" + Scheme.hex(random);
  }
}
