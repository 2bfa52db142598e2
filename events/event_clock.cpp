#include "events/event_clock.h"

#include <sys/time.h>

#include <atomic>

namespace risk {
namespace {

int64_t wallClockMs() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

std::atomic<EventClock> currentClock{&wallClockMs};

}  // namespace

int64_t eventNowMs() { return currentClock.load(std::memory_order_relaxed)(); }

void setEventClock(EventClock clock) { currentClock.store(clock != nullptr ? clock : &wallClockMs); }

}  // namespace risk
