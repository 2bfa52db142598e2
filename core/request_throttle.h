#pragma once
// At most one token request per app at a time, at most 16 started in any minute.
#include <cstdint>
#include <string>

#include "common/types.h"
#include "core/token_record.h"

namespace risk {

class RiskApp;

constexpr int64_t kRequestWindowMicros = 60000000;
constexpr int kRequestThreshold = 15;

// Starts the network thread (or joins the running request), waits up to "KEY_DELAY_MS_TIME"
// for it and returns the app's current record.
TokenRecord requestToken(RiskApp& app, const std::string& previousToken, const ByteString& payload,
                         const StringMap& parameters);

// Ring entries started less than the window before `nowMicros`; zero entries never count.
int countRecentRequests(const int64_t* times, int count, int64_t nowMicros);

}  // namespace risk
