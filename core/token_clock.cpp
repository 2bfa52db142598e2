#include "core/token_clock.h"

#include <atomic>

#include "common/wall_clock.h"

namespace risk {
namespace {

std::atomic<WallClockSource> clockSource{nullptr};

}  // namespace

int64_t wallClockMicros() {
  WallClockSource source = clockSource.load(std::memory_order_acquire);
  return source != nullptr ? source() : systemWallClockUs();
}

int64_t wallClockMillis() { return wallClockMicros() / 1000; }

void setWallClockSource(WallClockSource source) { clockSource.store(source, std::memory_order_release); }

}  // namespace risk
