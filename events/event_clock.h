#pragma once
// Wall clock of the event list, in ms since the epoch. C++ tests may replace it.
#include <cstdint>

namespace risk {

using EventClock = int64_t (*)();

int64_t eventNowMs();

// Test seam: null restores the wall clock. Not reachable from the host.
void setEventClock(EventClock clock);

}  // namespace risk
