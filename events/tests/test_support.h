#pragma once
// Shared pieces of the event tests: a settable clock, a log recorder, a listener that records
// broadcasts, and a host that every thread can attach to, so that delivery finds one.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/wall_clock.h"
#include "events/event_listener.h"
#include "hostapi/silent_host_bridge.h"
#include "platform/log_capture.h"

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

// Records the log messages written while an instance lives.
class LogRecorder {
 public:
  LogRecorder() {
    std::lock_guard<std::mutex> lock(mutex());
    messages().clear();
    platform::setLogObserver(&observe);
  }
  ~LogRecorder() { platform::setLogObserver(nullptr); }

  static size_t count(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex());
    size_t n = 0;
    for (const std::string& seen : messages()) n += seen == message ? 1 : 0;
    return n;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex value;
    return value;
  }
  static std::vector<std::string>& messages() {
    static std::vector<std::string> value;
    return value;
  }
  static void observe(platform::LogPriority, const char* message) {
    std::lock_guard<std::mutex> lock(mutex());
    messages().emplace_back(message);
  }
};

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

// A host, installed while an instance lives, whose threads start detached and can always
// attach. Counts attach and detach so that a test can see every attachment undone.
class AttachCountingHost : public SilentHostBridge {
 public:
  AttachCountingHost() { installHostBridge(this); }
  ~AttachCountingHost() override { installHostBridge(nullptr); }
  static int attaches() { return attaches_.load(); }
  static int detaches() { return detaches_.load(); }

  bool attachThread(bool& attachedHere) override;
  void detachThread() override;

 private:
  static std::atomic<int> attaches_;
  static std::atomic<int> detaches_;
};

}  // namespace risk::test
