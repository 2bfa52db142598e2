#pragma once
// The system's wall clock since the epoch (not steady: for timestamps, expiry and deadlines).
#include <cstdint>

namespace risk {

int64_t systemWallClockUs();
inline int64_t systemWallClockMs() { return systemWallClockUs() / 1000; }

}  // namespace risk
