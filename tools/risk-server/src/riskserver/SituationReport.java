package riskserver;

import java.nio.charset.StandardCharsets;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.function.Function;

/**
 * A situation report: the JSON document a device posts to "/udid/sa-m". The server keeps the
 * document and answers a compact JSON text, which the library hands unparsed to its host:
 * {"status":0,"members":N} and, when the report's "devTag" is a token this server issued,
 * "device" with the installation identifier it was issued to.
 */
final class SituationReport {
  private SituationReport() {}

  /** The answer text, or null when the document is not a JSON object (the reason is recorded). */
  static byte[] read(byte[] payload, Behaviour behaviour, Map<String, Object> record,
      Function<String, String> tokenOwner) {
    String text = new String(payload, StandardCharsets.UTF_8);
    Map<String, Object> document;
    if (text.isEmpty()) {
      // The library still sends a report whose document it could not build.
      document = new LinkedHashMap<>();
    } else {
      try {
        document = Json.parseObject(text);
      } catch (IllegalArgumentException e) {
        record.put("situationText", text.length() > 4096 ? text.substring(0, 4096) : text);
        record.put("error", "situation document is not a JSON object: " + e.getMessage());
        return null;
      }
    }
    record.put("situation", document);
    Map<String, Object> answer = new LinkedHashMap<>();
    answer.put("status", behaviour.mode == Behaviour.Mode.STATUS ? behaviour.status : 0);
    answer.put("members", document.size());
    Object devTag = document.get("devTag");
    String device = devTag instanceof String ? tokenOwner.apply((String) devTag) : null;
    if (device != null) {
      record.put("device", device);
      answer.put("device", device);
    }
    String answerText = behaviour.mode == Behaviour.Mode.EMPTY_PAYLOAD ? "" : Json.write(answer);
    record.put("answer", answerText);
    return answerText.getBytes(StandardCharsets.UTF_8);
  }
}
