#pragma once
// The wall clock of the token flow, behind a seam that C++ tests can move.
#include <cstdint>

namespace risk {

// Microseconds since the epoch.
int64_t wallClockMicros();
// Milliseconds since the epoch.
int64_t wallClockMillis();

// Test seam: replaces the wall clock (µs since the epoch); null restores the system clock.
using WallClockSource = int64_t (*)();
void setWallClockSource(WallClockSource source);

}  // namespace risk
