#pragma once
// The watches' clock and pauses: the monotonic clock in milliseconds and a plain sleep, smaller
// than the standard library's templates in each of the watches.
#include <cstdint>

namespace risk {

int64_t monotonicMs();
void pauseMs(int64_t ms);

}  // namespace risk
