#include "platform/deadline.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

namespace risk::platform {

int64_t monotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool pollBefore(int fd, short events, int64_t deadlineMs) {
  for (;;) {
    const int64_t left = deadlineMs - monotonicMs();
    if (left <= 0) return false;
    pollfd waiting{fd, events, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

}  // namespace risk::platform
