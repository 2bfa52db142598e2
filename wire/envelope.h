#pragma once
// Request and response envelopes of the token exchange with the risk server.
#include <cstdint>
#include <string>

#include "common/failure_codes.h"
#include "common/types.h"
#include "wire/message_scan.h"

namespace risk {

// What the request header carries; the token flow fills it from the SDK object.
struct RequestHeaderFields {
  std::string sdkVersion;
  std::string hostString;
  int32_t hostNumber = 0;     // sent only when not 0
  std::string appKey;
  int32_t osType = 0;         // always sent
  std::string apiLevelText;
  std::string previousToken;  // sent only when not empty
  std::string packageName;
  int32_t clientType = 0;     // sent only when not 0
};

// The packed KeyValueSet of every entry of `data` with a non-empty value, in key order.
// Keys and values are texts: a NUL byte ends them.
ByteString packKeyValueSet(const StringMap& data);

// The packed RequestEnvelope (type 1002) carrying `data` under `header`: the request payload.
ByteString buildRequestEnvelope(const StringMap& data, const RequestHeaderFields& header);

// A real reply holds each of its fields once: three in the envelope, two in the token reply.
// The bounds leave room for fields a later server may add, and refuse (-1005) a reply flooded
// with fields before protobuf-c sees it: protobuf-c keeps a record of every field it reads and
// a copy of every unknown one, so a 32 MiB reply of two-byte fields cost it some 1.4 GB.
// Within them, reading a reply holds at most about twice its size.
constexpr FieldLimits kResponseEnvelopeLimits{3, 16, 8};
constexpr FieldLimits kTokenReplyLimits{2, 16, 8};

// A response read: code 0 with a non-empty token (and the installation identifier when the
// reply carries a non-empty one), or one of the failure codes -1005 to -1008 with empty texts.
struct TokenResponse {
  int32_t code = 0;
  std::string token;
  std::string installationId;
};

TokenResponse readTokenResponse(const ByteString& response);

}  // namespace risk
