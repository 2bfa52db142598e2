#pragma once
// The event list's rule for releasing its lock: a failed release is retried after a sleep
// that doubles each time (from 200 us), with a warning once the sleeps exceed 1 ms.
#include <cstdint>

namespace risk {

using ReleaseFunction = int (*)(void* lock);   // 0 on success
using SleepFunction = void (*)(uint32_t microseconds);

// Longest sleep between attempts; the doubling stops there instead of overflowing.
constexpr uint32_t kMaxReleaseSleepUs = 1000000;

void releaseWithRetry(ReleaseFunction release, void* lock, SleepFunction sleep);

}  // namespace risk
