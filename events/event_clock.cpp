/*
 * Keeps the current clock function in an atomic pointer, so eventNowMs can read it while
 * setEventClock swaps it.
 */
#include "events/event_clock.h"

#include <atomic>

#include "common/wall_clock.h"

namespace risk {
namespace {

std::atomic<EventClock> currentClock{&systemWallClockMs};

}  // namespace

int64_t eventNowMs() { return currentClock.load(std::memory_order_relaxed)(); }

void setEventClock(EventClock clock) { currentClock.store(clock != nullptr ? clock : &systemWallClockMs); }

}  // namespace risk
