#pragma once
// A host that keeps the order of its text calls, the device's files, an SDK with an Android event
// list and a scripted server, and an app that builds its situation documents with this folder's code.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/json.h"
#include "core/risk_app.h"
#include "core/stored_names.h"
#include "core/tests/token_test_fakes.h"
#include "events/android_event_list.h"
#include "situation/situation_document.h"
#include "situation/snapshot.h"
#include "testing/fake_host.h"

namespace risk::situationtest {

using tokentest::enciphered;
using tokentest::LogRecorder;
using tokentest::PostedRequest;
using tokentest::Responder;

// The fake host, also keeping the order in which text methods were asked.
class OrderedHost : public testing::FakeHost {
 public:
  std::string text(HostText method) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      asked_.push_back(method);
    }
    return FakeHost::text(method);
  }
  std::vector<HostText> asked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::vector<HostText> asked_;
};

// The device the facts are read from, in a directory of its own for the object's life: its
// socket table ("/proc/net/unix", no screen tool at first) and its system properties (none).
class DeviceFixture {
 public:
  DeviceFixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "situation-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/device/proc/net");
    setSocketPath("/dev/socket/logdw");
    setProperties("");
    ::setenv("RISK_FS_ROOT", (root_ + "/device").c_str(), 1);
    ::setenv("RISK_SYSTEM_PROPERTIES", (root_ + "/system.properties").c_str(), 1);
  }
  ~DeviceFixture() {
    ::unsetenv("RISK_FS_ROOT");
    ::unsetenv("RISK_SYSTEM_PROPERTIES");
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  DeviceFixture(const DeviceFixture&) = delete;
  DeviceFixture& operator=(const DeviceFixture&) = delete;

  bool ready() const { return !root_.empty(); }
  // One named local socket in the table.
  void setSocketPath(const std::string& path) {
    std::ofstream(root_ + "/device/proc/net/unix")
        << "Num       RefCount Protocol Flags    Type St Inode Path\n"
        << "0000000000000000: 00000002 00000000 00010000 0001 01 263814 " << path << "\n";
  }
  // name=value lines.
  void setProperties(const std::string& lines) { std::ofstream(root_ + "/system.properties") << lines; }

 private:
  std::string root_;
};

// A framework event's short name, as the checks give it.
inline const char* frameworkName(uint32_t type, uint32_t code) {
  return type == EVENT_HOOK && code == 2 ? "xposed" : nullptr;
}

class SituationSdk : public tokentest::FakeSdk {
 public:
  SituationSdk() { setUp(); }
  std::unique_ptr<EventList> createEventList() override {
    return std::make_unique<AndroidEventList>(nullptr, &frameworkName);
  }
};

class SituationApp : public tokentest::FakeApp {
 public:
  using FakeApp::FakeApp;
  ~SituationApp() override { stopReports(); }

  std::string situationText(const TokenRecord& token) override { return situationDocument(*this, token); }
  void fillSituation(const std::string&, const StringMap& parameters, StringMap& snapshot) override {
    fillSnapshot(*this, parameters, snapshot);
  }
  void deliverSituation(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    delivered_.push_back(text);
  }
  std::vector<std::string> delivered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return delivered_;
  }

  // A server token stored `ageMs` ago.
  void storeToken(const std::string& token, int64_t ageMs = 0) {
    setAppValue(kStoredTokenName, token);
    setAppValue(kStoredTokenTimeName, std::to_string(wallClockMs() - ageMs));
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> delivered_;
};

inline json::Value parsed(const std::string& text) {
  json::Value value;
  json::parse(text, value);
  return value;
}

}  // namespace risk::situationtest
