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
#include "hostapi/silent_host_bridge.h"
#include "platform/log_capture.h"

namespace risk::testing {

// Answers each text method with what the test set; counts the calls.
class ScriptedHost : public SilentHostBridge {
 public:
  void answer(HostText method, std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[method] = std::move(text);
  }
  int calls(HostText method) {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_[method];
  }

  // Calls of every host of this process, for the process-wide copies a test may find made.
  static int processCalls(HostText method) { return callsInProcess()[static_cast<int>(method)].load(); }

  // Each call takes this long, as a JNI attach and call would.
  void setLatency(std::chrono::microseconds latency) { latency_ = latency; }

  std::string text(HostText method) override {
    const auto latency = latency_.load();
    if (latency.count() > 0) std::this_thread::sleep_for(latency);
    std::lock_guard<std::mutex> lock(mutex_);
    ++calls_[method];
    ++callsInProcess()[static_cast<int>(method)];
    auto found = answers_.find(method);
    return found != answers_.end() ? found->second : "";
  }

 private:
  static std::atomic<int>* callsInProcess() {
    static std::atomic<int> calls[kHostTextCount] = {};
    return calls;
  }

  std::mutex mutex_;
  std::map<HostText, std::string> answers_;
  std::map<HostText, int> calls_;
  std::atomic<std::chrono::microseconds> latency_{std::chrono::microseconds(0)};
};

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

// Keeps the log messages of one priority while it lives (one at a time); the log is written
// from every action thread.
class LogRecorder {
 public:
  explicit LogRecorder(platform::LogPriority priority) : priority_(priority) {
    current() = this;
    platform::setLogObserver(&LogRecorder::observe);
  }
  ~LogRecorder() {
    platform::setLogObserver(nullptr);
    current() = nullptr;
  }
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  std::vector<std::string> messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
  }

 private:
  static std::atomic<LogRecorder*>& current() {
    static std::atomic<LogRecorder*> recorder{nullptr};
    return recorder;
  }
  static void observe(platform::LogPriority priority, const char* message) {
    LogRecorder* recorder = current();
    if (recorder == nullptr || priority != recorder->priority_) return;
    std::lock_guard<std::mutex> lock(recorder->mutex_);
    recorder->messages_.push_back(message);
  }

  const platform::LogPriority priority_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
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
    installHostBridge(&host);
    setPrivacyFlags(0);
    sdk.setUp();
    app = std::make_unique<RiskApp>("app-key", &sdk);
  }
  void TearDown() override {
    app.reset();
    setPrivacyFlags(0);
    installHostBridge(nullptr);
  }

  ScriptedHost host;
  MemorySdk sdk;
  std::unique_ptr<RiskApp> app;
  StringMap output;
};

}  // namespace risk::testing
