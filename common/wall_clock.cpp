#include "common/wall_clock.h"

#include <atomic>
#include <chrono>

namespace risk {
namespace {

std::atomic<WallClockSource> testSource{nullptr};

}  // namespace

int64_t systemWallClockUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t wallClockUs() {
  const WallClockSource source = testSource.load(std::memory_order_acquire);
  return source != nullptr ? source() : systemWallClockUs();
}

void setWallClockForTesting(WallClockSource source) { testSource.store(source, std::memory_order_release); }

}  // namespace risk
