#include "checks/check_time.h"

#include <time.h>

#include <cerrno>

namespace risk {

void pauseMs(int64_t ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace risk
