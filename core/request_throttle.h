#pragma once
// The request gate of one app: at most one token request at a time, at most 16 started in any
// minute, and the bounded wait of the callers. It admits a request or not and keeps the window
// of start times; the token flow runs the request.
#include <cstdint>

#include "common/rw_lock.h"
#include "common/types.h"
#include "core/token_record.h"

namespace risk {

class TokenState;

constexpr int64_t kRequestWindowMicros = 60000000;
constexpr int kRequestThreshold = 15;

// Ring entries started less than the window before `nowMicros`; zero entries never count.
int countRecentRequests(const int64_t* times, int count, int64_t nowMicros);

class RequestGate {
 public:
  static constexpr int kRingSize = 60;

  enum class Admission {
    JoinRunning,  // another caller's request is in flight: wait for it
    Start,        // the caller holds the claim and starts the request
    Refused,      // past the window's limit: no request
  };

  // Claims the app's one request in `tokens`; a claim is refused past the window's limit unless
  // "PRIVATE_CLEAR_TOKEN" is set. A refused caller ends its claim with `giveUp`.
  Admission admit(TokenState& tokens, const StringMap& parameters) const;
  // The start of a network thread, also one that could not be started.
  void noteStart();
  // Requests started less than the window before `nowUs`.
  int recentRequests(int64_t nowUs) const;

  // Waits up to "KEY_DELAY_MS_TIME" for the request in flight; the current record then.
  static TokenRecord awaitOutcome(TokenState& tokens, const StringMap& parameters);
  // Ends a claim that started no request and wakes the waiters; the current record.
  static TokenRecord giveUp(TokenState& tokens);

 private:
  mutable RwLock ringLock_;
  int64_t requestTimes_[kRingSize] = {};
  uint32_t ringIndex_ = 0;
};

}  // namespace risk
