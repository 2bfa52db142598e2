#include "common/wall_clock.h"

#include <chrono>

namespace risk {

int64_t systemWallClockUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace risk
