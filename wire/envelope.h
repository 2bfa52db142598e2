#pragma once
// Request and response envelopes of the token exchange with the risk server.
#include <cstdint>
#include <string>

#include "common/failure_codes.h"
#include "common/types.h"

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

// A response read: code 0 with the token (and the installation identifier when the reply
// carries a non-empty one), or one of the failure codes -1005, -1006, -1008 with empty texts.
struct TokenResponse {
  int32_t code = 0;
  std::string token;
  std::string installationId;
};

TokenResponse readTokenResponse(const ByteString& response);

}  // namespace risk
