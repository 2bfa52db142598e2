/*
 * Token requests pass through a claim in the app's token state. The caller that gets the claim
 * checks the recent-request count and starts a detached network thread; the others go straight to
 * waiting for the same outcome. Both paths return the record that the token state hands back,
 * after a bounded wait or when the claim is given up.
 */
#include "core/request_throttle.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "common/wall_clock.h"
#include "core/options.h"
#include "core/risk_app.h"
#include "core/token_flow.h"
#include "platform/log.h"

namespace risk {
namespace {

// False when the network thread could not be started.
bool startNetworkThread(RiskApp& app, const std::string& previousToken, const ByteString& payload,
                        const StringMap& parameters) {
  try {
    // The copies belong to the thread, which may outlive a caller whose wait timed out; app is
    // held by reference and must outlive the request.
    auto body = [&app, previous = previousToken, ownPayload = payload, ownParameters = parameters]() mutable {
      runNetworkRequest(app, previous, std::move(ownPayload), ownParameters);
    };
    // Comes after the copies are made, so running out of memory there notes no request.
    app.tokenState().noteRequestStart(wallClockUs());
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    LOGW("fail to create network thread");
  } catch (...) {
    // Copying the arguments ran out of memory: no request either.
  }
  return false;
}

TokenRecord waitForOutcome(RiskApp& app, const StringMap& parameters) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(tokenWaitMs(parameters));
  bool ended = false;
  TokenRecord record = app.tokenState().awaitRequest(deadline, ended);
  if (!ended) LOGW("timeout(2) !");  // fixed text
  return record;
}

// No request: the claim is released before the waiters are woken, so they see it released.
TokenRecord giveUp(RiskApp& app) {
  LOGW("fail to create network thread, notify other waiting threads");
  return app.tokenState().abandonClaim();
}

}  // namespace

int countRecentRequests(const int64_t* times, int count, int64_t nowMicros) {
  int recent = 0;
  for (int i = 0; i < count; ++i) {
    // The bound is strict: an entry exactly 60,000,000 microseconds old no longer counts, while
    // one later than nowMicros has a negative age and does.
    if (times[i] != 0 && nowMicros - times[i] < kRequestWindowMicros) ++recent;
  }
  return recent;
}

TokenRecord requestToken(RiskApp& app, const std::string& previousToken, const ByteString& payload,
                         const StringMap& parameters) {
  if (!app.tokenState().claimRequest()) return waitForOutcome(app, parameters);

  int recent = app.tokenState().recentRequests(wallClockUs());
  // With 15 recent requests this one passes as the sixteenth; with 16 it needs the clear-token
  // setting.
  if (recent > kRequestThreshold) {
    if (!clearTokenRequested(parameters)) {
      LOGW("qpm(%d) > 15, blocking", recent);
      return giveUp(app);
    }
    LOGW("qpm(%d) > 15 with PRIVATE_CLEAR_TOKEN, allow refresh token from server", recent);
  }
  if (!startNetworkThread(app, previousToken, payload, parameters)) return giveUp(app);
  return waitForOutcome(app, parameters);
}

}  // namespace risk
