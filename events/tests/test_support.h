#pragma once
// Shared pieces of the event tests: a settable clock, a log recorder, an SDK that records
// broadcasts, and a Java VM stand-in so that delivery finds a JNI environment.
#include <jni.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/risk_sdk.h"
#include "events/event_clock.h"
#include "platform/log_capture.h"

namespace risk::test {

// The event clock reads `now` while an instance lives.
class FakeClock {
 public:
  FakeClock() { setEventClock(&read); }
  ~FakeClock() { setEventClock(nullptr); }
  static void set(int64_t ms) { now().store(ms); }

 private:
  static std::atomic<int64_t>& now() {
    static std::atomic<int64_t> value{0};
    return value;
  }
  static int64_t read() { return now().load(); }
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
  static size_t countStartingWith(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex());
    size_t n = 0;
    for (const std::string& seen : messages()) n += seen.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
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

class RecordingSdk : public RiskSdk {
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

// A Java VM whose threads start detached and can always attach. Counts attach and detach so
// that a test can see every attachment undone.
class FakeJavaVm {
 public:
  FakeJavaVm();
  ~FakeJavaVm();
  static int attaches() { return attaches_.load(); }
  static int detaches() { return detaches_.load(); }

 private:
  static jint getEnv(JavaVM*, void** env, jint);
  static jint attach(JavaVM*, void** env, void*);
  static jint detach(JavaVM*);

  static std::atomic<int> attaches_;
  static std::atomic<int> detaches_;
  JNIInvokeInterface_ invoke_{};
  JavaVM vm_{};
  JNINativeInterface_ native_{};
  JNIEnv env_{};
};

}  // namespace risk::test
