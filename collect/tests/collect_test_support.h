#pragma once
// Shared pieces of the collector tests: a scriptable host, an SDK with an in-memory store,
// and fixture trees that stand for the device's fixed paths.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/types.h"
#include "core/risk_app.h"
#include "core/risk_sdk.h"
#include "checks/code_names.h"
#include "events/android_event_list.h"
#include "hostapi/host_bridge.h"
#include "hostapi/privacy_flags.h"
#include "testing/fake_host.h"
#include "testing/log_recorder.h"

namespace risk::testing {

// An SDK with the Android event list and process values kept in memory.
class MemorySdk : public RiskSdk {
 public:
  std::unique_ptr<EventList> createEventList() override {
    return std::make_unique<AndroidEventList>(this, &frameworkShortName);
  }
  std::string loadValue(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = values_.find(name);
    return found != values_.end() ? found->second : "";
  }
  void saveValue(const std::string& name, const std::string& value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[name] = value;
  }
  AndroidEventList& eventList() { return *static_cast<AndroidEventList*>(events()); }

 private:
  std::mutex mutex_;
  StringMap values_;
};

// Sets an environment variable for the scope, restoring the old value after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      hadOld_ = true;
      old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (hadOld_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool hadOld_ = false;
  std::string old_;
};

// A temporary directory removed at the end of the scope.
class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "collect-test-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
  }
  ~TempTree() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + relative; }

  // Writes `text` at `relative` (an absolute device path), making its directories.
  void write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path target = path(relative);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << text;
  }
  void makeDirectory(const std::string& relative) const { std::filesystem::create_directories(path(relative)); }

 private:
  std::string root_;
};

// Copies of a fixture file of collect/tests/data.
inline std::string fixtureText(const std::string& name) {
  std::ifstream in(std::string(RISK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string fixturePath(const std::string& name) { return std::string(RISK_TEST_DATA_DIR) + "/" + name; }

// One SDK, app and scripted host per test; the host is installed for the test's length.
class CollectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setPrivacyFlags(0);
    sdk.setUp();
    app = std::make_unique<RiskApp>("app-key", &sdk);
  }
  void TearDown() override {
    app.reset();
    setPrivacyFlags(0);
  }

  FakeHost host;
  MemorySdk sdk;
  std::unique_ptr<RiskApp> app;
  StringMap output;
};

}  // namespace risk::testing
