#pragma once
// The device a check test looks at: a fixture root standing for "/" (RISK_FS_ROOT) and a
// system-properties file (RISK_SYSTEM_PROPERTIES), both in a fresh directory of their own and
// set for the object's life; and the events the checks report, recorded.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "events/event_list.h"
#include "events/report_queue.h"

namespace risk::testing {

class DeviceUnderTest {
 public:
  DeviceUnderTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "check-device-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    directory_ = pattern;
    std::filesystem::create_directories(root());
    setProperties("");
    ::setenv("RISK_FS_ROOT", root().c_str(), 1);
    ::setenv("RISK_SYSTEM_PROPERTIES", propertiesFile().c_str(), 1);
  }
  ~DeviceUnderTest() {
    ::unsetenv("RISK_FS_ROOT");
    ::unsetenv("RISK_SYSTEM_PROPERTIES");
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }
  DeviceUnderTest(const DeviceUnderTest&) = delete;
  DeviceUnderTest& operator=(const DeviceUnderTest&) = delete;

  bool ready() const { return !directory_.empty(); }
  std::string root() const { return directory_ + "/root"; }
  std::string propertiesFile() const { return directory_ + "/system.properties"; }

  // An empty file (or the given text) at the device path, directories included.
  void addFile(const std::string& devicePath, const std::string& text = "") const {
    const std::filesystem::path path = root() + devicePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

  // Replaces every property with `lines` (name=value lines), as one atomic change.
  void setProperties(const std::string& lines) const {
    const std::string temporary = propertiesFile() + ".new";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << lines;
    std::filesystem::rename(temporary, propertiesFile());
  }

 private:
  std::string directory_;
};

// A captured device of the test data: DIRECTORY/root stands for "/" and DIRECTORY/system.properties
// holds its properties, for the object's life.
class CapturedDevice {
 public:
  explicit CapturedDevice(const std::string& directory) {
    ::setenv("RISK_FS_ROOT", (directory + "/root").c_str(), 1);
    ::setenv("RISK_SYSTEM_PROPERTIES", (directory + "/system.properties").c_str(), 1);
  }
  ~CapturedDevice() {
    ::unsetenv("RISK_FS_ROOT");
    ::unsetenv("RISK_SYSTEM_PROPERTIES");
  }
  CapturedDevice(const CapturedDevice&) = delete;
  CapturedDevice& operator=(const CapturedDevice&) = delete;
};

// Records every event the checks report while it exists (the process-wide queue is not
// started in these tests, so events reach the consumer on the reporting thread).
class RecordedEvents : public EventList {
 public:
  using Event = std::tuple<uint32_t, uint32_t, std::string>;

  RecordedEvents() : EventList(nullptr) { setEventConsumer(this); }
  ~RecordedEvents() override { clearEventConsumer(this); }

  std::vector<Event> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 protected:
  void onEvent(uint32_t type, uint32_t code, const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(type, code, text != nullptr ? text : "");
  }

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};

}  // namespace risk::testing
