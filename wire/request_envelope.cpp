/*
 * Builds the request payload in two layers: the data is packed into a key-value set, and those
 * bytes become the payload of an envelope that also carries the header. The protobuf-c structs
 * only borrow pointers into the caller's strings and into locals, so these must stay alive and
 * unchanged until `packMessage` has written the bytes out.
 */
#include <vector>

#include "wire/envelope.h"
#include "wire/envelope.pb-c.h"
#include "wire/enum_field.h"

namespace risk {
namespace {

constexpr int32_t kHeaderFlag = 1;

// protobuf-c takes mutable pointers for fields it only reads while packing.
char* text(const std::string& value) { return const_cast<char*>(value.c_str()); }

template <typename Message, typename SizeFn, typename PackFn>
ByteString packMessage(const Message& message, SizeFn packedSize, PackFn pack) {
  // The pack function takes no buffer size, so the buffer must have the computed size beforehand,
  // and the message must not change between the two calls.
  ByteString out(packedSize(&message), '\0');
  if (out.empty()) return out;
  pack(&message, reinterpret_cast<uint8_t*>(&out[0]));
  return out;
}

void fillHeader(const RequestHeaderFields& fields, RequestHeader& header) {
  header.sdk_version = text(fields.sdkVersion);
  header.host_string = text(fields.hostString);
  // The `has_` flag decides whether an optional number is sent.
  header.has_host_number = fields.hostNumber != 0;
  header.host_number = fields.hostNumber;
  header.app_key = text(fields.appKey);
  header.has_os_type = 1;
  setEnumField(header.os_type, fields.osType);
  header.api_level = text(fields.apiLevelText);
  // A null pointer leaves the optional string out of the message.
  header.previous_token = fields.previousToken.empty() ? nullptr : text(fields.previousToken);
  header.has_header_flag = 1;
  header.header_flag = kHeaderFlag;
  header.package_name = text(fields.packageName);
  header.has_client_type = fields.clientType != 0;
  setEnumField(header.client_type, fields.clientType);
}

}  // namespace

ByteString packKeyValueSet(const StringMap& data) {
  std::vector<KeyValue> entries;
  entries.reserve(data.size());
  for (const auto& [key, value] : data) {
    if (value.empty()) continue;
    KeyValue entry = KEY_VALUE__INIT;
    entry.key = text(key);
    entry.value = text(value);
    entries.push_back(entry);
  }
  std::vector<KeyValue*> pointers;
  pointers.reserve(entries.size());
  // Addresses are taken once `entries` is complete, as growth of the vector could move its
  // elements.
  for (KeyValue& entry : entries) pointers.push_back(&entry);

  KeyValueSet set = KEY_VALUE_SET__INIT;
  set.n_entries = pointers.size();
  set.entries = pointers.data();
  return packMessage(set, key_value_set__get_packed_size, key_value_set__pack);
}

ByteString buildRequestEnvelope(const StringMap& data, const RequestHeaderFields& fields) {
  // Kept in a local because the envelope points into it until packing.
  ByteString payload = packKeyValueSet(data);
  RequestHeader header = REQUEST_HEADER__INIT;
  fillHeader(fields, header);

  RequestEnvelope envelope = REQUEST_ENVELOPE__INIT;
  envelope.header = &header;
  envelope.type = MESSAGE_TYPE__TYPE_DEVICE_TOKEN;
  envelope.payload.len = payload.size();
  envelope.payload.data = reinterpret_cast<uint8_t*>(payload.empty() ? nullptr : &payload[0]);
  return packMessage(envelope, request_envelope__get_packed_size, request_envelope__pack);
}

}  // namespace risk
