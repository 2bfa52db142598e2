#pragma once
// The wall clock since the epoch (not steady: for timestamps, expiry and deadlines). Every
// reading of the library goes through here, so that C++ tests can move time for all of it.
#include <cstdint>

namespace risk {

// Microseconds since the epoch.
int64_t wallClockUs();
inline int64_t wallClockMs() { return wallClockUs() / 1000; }

// The system's clock itself, whatever the seam holds.
int64_t systemWallClockUs();

// Test seam: `source` (µs since the epoch) replaces the system clock; null restores it.
using WallClockSource = int64_t (*)();
void setWallClockForTesting(WallClockSource source);

}  // namespace risk
