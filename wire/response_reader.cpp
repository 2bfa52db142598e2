#include "wire/envelope.h"
#include "wire/envelope.pb-c.h"
#include "wire/enum_field.h"
#include "wire/message_scan.h"
#include "wire/unpacked_message.h"

namespace risk {
namespace {

constexpr int32_t kServerStatusOk = 0;
constexpr int32_t kServerStatus10006 = -10006;

TokenResponse failure(int32_t code) {
  TokenResponse response;
  response.code = code;
  return response;
}

template <typename Message, typename UnpackFn>
Unpacked<Message> unpack(const uint8_t* data, size_t size, const FieldLimits& limits,
                         UnpackFn unpackFn) {
  if (!scanMessage(data, size, limits).accepted) return nullptr;
  return Unpacked<Message>(unpackFn(nullptr, size, data));
}

}  // namespace

TokenResponse readTokenResponse(const ByteString& response) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(response.data());
  auto envelope = unpack<ResponseEnvelope>(bytes, response.size(), kResponseEnvelopeLimits,
                                           response_envelope__unpack);
  if (!envelope) return failure(kResponseNotAMessage);
  const int32_t status = enumFieldValue(envelope->status);
  if (status == kServerStatus10006) return failure(kResponseStatus10006);
  const int32_t type = enumFieldValue(envelope->type);
  if (status != kServerStatusOk || type != MESSAGE_TYPE__TYPE_DEVICE_TOKEN ||
      envelope->payload.len == 0) {
    return failure(kResponseRejected);
  }

  auto reply = unpack<TokenReply>(envelope->payload.data, envelope->payload.len,
                                  kTokenReplyLimits, token_reply__unpack);
  if (!reply) return failure(kResponseNotAMessage);
  // The envelope is done with once its payload is unpacked: freed before the token is copied,
  // so that at most two copies of a large token are held at once.
  envelope.reset();
  // protobuf-c ends a string at its first NUL: "" and "\0..." both read as the empty token.
  if (reply->token == nullptr || reply->token[0] == '\0') return failure(kTokenEmpty);
  TokenResponse result;
  result.token = reply->token;
  if (reply->installation_id != nullptr) result.installationId = reply->installation_id;
  return result;
}

}  // namespace risk
