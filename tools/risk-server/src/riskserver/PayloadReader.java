package riskserver;

import com.google.protobuf.InvalidProtocolBufferException;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.TreeMap;
import riskserver.proto.Envelope.KeyValue;
import riskserver.proto.Envelope.KeyValueSet;
import riskserver.proto.Envelope.RequestEnvelope;
import riskserver.proto.Envelope.RequestHeader;

/** Turns a packed request envelope into readable maps. */
final class PayloadReader {
  private PayloadReader() {}

  /** header, type and data of the envelope; throws when it is not a valid message. */
  static Map<String, Object> read(byte[] payload) throws InvalidProtocolBufferException {
    RequestEnvelope envelope = RequestEnvelope.parseFrom(payload);
    Map<String, Object> out = new LinkedHashMap<>();
    out.put("header", header(envelope.getHeader()));
    out.put("type", envelope.getType().getNumber());
    KeyValueSet set = KeyValueSet.parseFrom(envelope.getPayload());
    Map<String, String> data = new TreeMap<>();
    for (KeyValue entry : set.getEntriesList()) data.put(entry.getKey(), entry.getValue());
    out.put("keyCount", set.getEntriesCount());
    out.put("data", data);
    return out;
  }

  private static Map<String, Object> header(RequestHeader header) {
    Map<String, Object> out = new LinkedHashMap<>();
    if (header.hasSdkVersion()) out.put("sdk_version", header.getSdkVersion());
    if (header.hasHostString()) out.put("host_string", header.getHostString());
    if (header.hasHostNumber()) out.put("host_number", header.getHostNumber());
    if (header.hasAppKey()) out.put("app_key", header.getAppKey());
    if (header.hasOsType()) out.put("os_type", header.getOsType().getNumber());
    if (header.hasApiLevel()) out.put("api_level", header.getApiLevel());
    if (header.hasPreviousToken()) out.put("previous_token", header.getPreviousToken());
    if (header.hasHeaderFlag()) out.put("header_flag", header.getHeaderFlag());
    if (header.hasPackageName()) out.put("package_name", header.getPackageName());
    if (header.hasClientType()) out.put("client_type", header.getClientType().getNumber());
    return out;
  }
}
