#include "core/request_throttle.h"

#include <chrono>

#include "common/wall_clock.h"
#include "core/options.h"
#include "core/token_state.h"
#include "platform/log.h"

namespace risk {

int countRecentRequests(const int64_t* times, int count, int64_t nowMicros) {
  int recent = 0;
  for (int i = 0; i < count; ++i) {
    // The bound is strict: an entry exactly 60,000,000 microseconds old no longer counts, while
    // one later than nowMicros has a negative age and does.
    if (times[i] != 0 && nowMicros - times[i] < kRequestWindowMicros) ++recent;
  }
  return recent;
}

RequestGate::Admission RequestGate::admit(TokenState& tokens, const StringMap& parameters) const {
  if (!tokens.claimRequest()) return Admission::JoinRunning;
  int recent = recentRequests(wallClockUs());
  if (recent > kRequestThreshold) {
    if (!clearTokenRequested(parameters)) {
      LOGW("qpm(%d) > 15, blocking", recent);
      return Admission::Refused;
    }
    LOGW("qpm(%d) > 15 with PRIVATE_CLEAR_TOKEN, allow refresh token from server", recent);
  }
  return Admission::Start;
}

void RequestGate::noteStart() {
  RwGuard guard(ringLock_, RwGuard::Write);
  requestTimes_[ringIndex_] = wallClockUs();
  ringIndex_ = (ringIndex_ + 1) % kRingSize;
}

int RequestGate::recentRequests(int64_t nowUs) const {
  RwGuard guard(ringLock_, RwGuard::Read);
  return countRecentRequests(requestTimes_, kRingSize, nowUs);
}

TokenRecord RequestGate::awaitOutcome(TokenState& tokens, const StringMap& parameters) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(tokenWaitMs(parameters));
  bool ended = false;
  TokenRecord record = tokens.awaitRequest(deadline, ended);
  if (!ended) LOGW("timeout(2) !");  // fixed text
  return record;
}

// The claim is released before the waiters are woken, so they see it released.
TokenRecord RequestGate::giveUp(TokenState& tokens) {
  LOGW("fail to create network thread, notify other waiting threads");
  return tokens.abandonClaim();
}

}  // namespace risk
