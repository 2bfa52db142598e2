/*
 * Callers share one pending slot guarded by reportMutex_: the newest parameters replace older
 * ones, while the earliest deadline is kept. A detached thread polls the slot, takes the
 * parameters once the deadline has passed and reports outside the lock. Stopping sets a flag,
 * wakes the pollers and waits until no report thread is alive.
 */
#include <chrono>
#include <system_error>
#include <thread>

#include "common/wall_clock.h"
#include "core/risk_app.h"
#include "platform/log.h"

namespace risk {
namespace {

constexpr uint64_t kNoDeadline = ~uint64_t{0};
constexpr auto kPollInterval = std::chrono::milliseconds(100);

uint64_t nowMs() { return static_cast<uint64_t>(wallClockMs()); }

// now + delay without overflow; a delay reaching before the epoch means "due now", not a
// deadline that wraps round to the far future.
uint64_t deadlineAfter(uint64_t now, int64_t delayMs) {
  if (delayMs >= 0) return now + static_cast<uint64_t>(delayMs);
  // Adding one before negating keeps INT64_MIN in range; for -5 this is -(-4) + 1 = 5.
  const uint64_t back = static_cast<uint64_t>(-(delayMs + 1)) + 1;
  return back >= now ? 0 : now - back;
}

}  // namespace

void RiskApp::scheduleReport(int64_t delayMs, StringMap parameters) {
  const uint64_t now = nowMs();
  // Declared before the lock, so the replaced map is freed after the mutex is released.
  std::unique_ptr<StringMap> discarded;
  std::lock_guard<std::mutex> lock(reportMutex_);
  if (reportsStopped_) return;
  discarded = std::move(pendingReportParameters_);
  pendingReportParameters_ = std::make_unique<StringMap>(std::move(parameters));
  if (!reportThreadRunning_) {
    try {
      std::thread(&RiskApp::runReportThread, this).detach();
      reportThreadRunning_ = true;
      // The new thread needs this mutex first, so it is counted before it can count itself out.
      ++reportThreadsAlive_;
    } catch (const std::system_error&) {
      LOGW("fail to start report thread");
    }
  }
  const uint64_t asked = deadlineAfter(now, delayMs);
  if (asked < reportDeadline_) reportDeadline_ = asked;
}

void RiskApp::runReportThread() {
  std::unique_ptr<StringMap> parameters;
  {
    std::unique_lock<std::mutex> lock(reportMutex_);
    for (;;) {
      // The wait wakes early only when the context stops.
      if (reportWake_.wait_for(lock, kPollInterval, [this] { return reportsStopped_; })) break;
      if (nowMs() < reportDeadline_) continue;
      parameters = std::move(pendingReportParameters_);
      // Cleared before reporting, so a call made during a slow report starts another thread.
      reportThreadRunning_ = false;
      reportDeadline_ = kNoDeadline;
      break;
    }
  }
  if (parameters) reportSituation(std::move(parameters));
  std::lock_guard<std::mutex> lock(reportMutex_);
  --reportThreadsAlive_;
  // Notified under the lock, so stopReports cannot return, and the context cannot be destroyed,
  // while this thread is still in the call.
  reportWake_.notify_all();
}

void RiskApp::stopReports() {
  std::unique_lock<std::mutex> lock(reportMutex_);
  reportsStopped_ = true;
  reportWake_.notify_all();
  reportWake_.wait(lock, [this] { return reportThreadsAlive_ == 0; });
}

}  // namespace risk
