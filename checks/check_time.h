#pragma once
// The watches' clock and pauses: the monotonic clock in milliseconds and a plain sleep, smaller
// than the standard library's templates in each of the watches.
#include <cstdint>

#include "platform/deadline.h"

namespace risk {

using platform::monotonicMs;
void pauseMs(int64_t ms);

}  // namespace risk
