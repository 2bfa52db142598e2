#pragma once
// Test helpers of the checks: the events they report, recorded as the event list gets them (no
// queue runs in these tests, so the consumer takes each event on the reporting thread), a device
// root of the test's own, and the root check of the tests that need it.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "events/event_list.h"
#include "events/report_queue.h"

namespace risk::test {

class RecordedEvents : public EventList {
 public:
  RecordedEvents() : EventList(nullptr) { setEventConsumer(this); }
  // Waits, through the list's lock, for an event still being added.
  ~RecordedEvents() override {
    clearEventConsumer(this);
    stateText();
  }

  // The texts of the events of that type and code, in the order they came.
  std::vector<std::string> texts(uint32_t type, uint32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> found;
    for (const Event& event : events_) {
      if (event.type == type && event.code == code) found.push_back(event.text);
    }
    return found;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
  }
  // Waits (bounded) until an event of that type and code has come.
  bool waitFor(uint32_t type, uint32_t code, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] {
      for (const Event& event : events_) {
        if (event.type == type && event.code == code) return true;
      }
      return false;
    });
  }

 protected:
  // Notifies under the lock, so that a waiter that returns (and may end the list) finds the
  // reporting thread done with it.
  void onEvent(uint32_t type, uint32_t code, const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({type, code, text});
    arrived_.notify_all();
  }

 private:
  struct Event {
    uint32_t type;
    uint32_t code;
    std::string text;
  };
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Event> events_;
};

// A directory of the test's own that stands for "/" while it lives (RISK_FS_ROOT); test trees of
// other builds may run at the same time.
class DeviceRoot {
 public:
  DeviceRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "checks-root-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
    if (!root_.empty()) ::setenv("RISK_FS_ROOT", root_.c_str(), 1);
  }
  ~DeviceRoot() {
    ::unsetenv("RISK_FS_ROOT");
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  DeviceRoot(const DeviceRoot&) = delete;
  DeviceRoot& operator=(const DeviceRoot&) = delete;

  const std::string& root() const { return root_; }
  // Writes `content` at the device path `path` ("/proc/42/comm").
  void write(const std::string& path, const std::string& content) const {
    const std::filesystem::path file = root_ + path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }

 private:
  std::string root_;
};

inline bool runsAsRoot() { return ::geteuid() == 0; }

}  // namespace risk::test
