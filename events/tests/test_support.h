#pragma once
// Shared pieces of the event tests: a settable clock, a log recorder, a listener that records
// broadcasts, and the short names a checks table would give.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/wall_clock.h"
#include "events/event_listener.h"
#include "testing/log_recorder.h"

namespace risk::test {

// The wall clock reads `now` (ms) while an instance lives.
class FakeClock {
 public:
  FakeClock() { setWallClockForTesting(&read); }
  ~FakeClock() { setWallClockForTesting(nullptr); }
  static void set(int64_t ms) { now().store(ms); }

 private:
  static std::atomic<int64_t>& now() {
    static std::atomic<int64_t> value{0};
    return value;
  }
  static int64_t read() { return now().load() * 1000; }
};

using LogRecorder = testing::LogRecorder;

struct Broadcast {
  uint32_t type;
  uint32_t code;
  std::string detail;
  bool operator==(const Broadcast& other) const {
    return type == other.type && code == other.code && detail == other.detail;
  }
};

class RecordingListener : public EventListener {
 public:
  int broadcastEvent(uint32_t type, uint32_t code, const char* detail) override {
    std::lock_guard<std::mutex> lock(mutex_);
    broadcasts_.push_back({type, code, detail != nullptr ? detail : "(null)"});
    return 1;
  }
  std::vector<Broadcast> broadcasts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return broadcasts_;
  }
  // Waits (bounded) until at least `count` broadcasts were made.
  bool waitForBroadcasts(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (broadcasts().size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<Broadcast> broadcasts_;
};

// The short names a checks table would give (type 5 codes 37, 38, 40, 50; type 6 codes 2 to 4).
const char* frameworkName(uint32_t type, uint32_t code);

}  // namespace risk::test
