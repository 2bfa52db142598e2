#pragma once
// Device tokens: cached, stored, requested from the risk server, or made on the device.
#include <cstdint>
#include <memory>
#include <string>

#include "common/failure_codes.h"
#include "common/types.h"
#include "core/token_record.h"

namespace risk {

class CipherScheme;
class RiskApp;

// A server token lives this long from the time it was received.
constexpr int64_t kTokenLifetimeMs = 86400000;

// The token for the app; with `cachedOnly` the server is never asked.
TokenRecord obtainToken(RiskApp& app, const StringMap& parameters, bool cachedOnly);

// A Local token made from `pairs` alone, without the server.
std::string offlineToken(RiskApp& app, const StringMap& pairs);

// Process-wide code of the last failed token request; 0 before any failure.
int32_t lastFailureCode();
// 0 while a request runs or after one succeeded; the failure code of the last failed one.
int32_t lastRequestCode();

// Not Local, not empty and not yet expired.
bool isUsable(const TokenRecord& record);

// The scheme chosen by "KEY_MANAGER_ALGORITHM", keyed by the app key.
std::unique_ptr<CipherScheme> schemeFor(const StringMap& parameters, const std::string& appKey);

// The packed request envelope: collected data with request timestamps, and `previousToken`.
// Empty when actions that could not start left out what every payload carries.
ByteString buildPayload(RiskApp& app, const std::string& previousToken, const StringMap& parameters);

// Signs, packs, enciphers and posts `payload`; 0 with the unpacked `response`, else -1001..-1003.
int32_t exchange(RiskApp& app, const std::string& baseUrl, const ByteString& payload,
                 const CipherScheme& scheme, ByteString& response);

// cipher!appKey!sign!version!mark!code, URL-safe.
std::string makeLocalToken(RiskApp& app, const ByteString& payload, const CipherScheme& scheme);

// Body of the network thread: one request, its outcome stored, the waiters woken.
void runNetworkRequest(RiskApp& app, const std::string& previousToken, ByteString payload,
                       const StringMap& parameters);

}  // namespace risk
