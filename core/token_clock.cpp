#include "core/token_clock.h"

#include <atomic>
#include <chrono>

namespace risk {
namespace {

std::atomic<WallClockSource> clockSource{nullptr};

int64_t systemMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

int64_t wallClockMicros() {
  WallClockSource source = clockSource.load(std::memory_order_acquire);
  return source != nullptr ? source() : systemMicros();
}

int64_t wallClockMillis() { return wallClockMicros() / 1000; }

void setWallClockSource(WallClockSource source) { clockSource.store(source, std::memory_order_release); }

}  // namespace risk
