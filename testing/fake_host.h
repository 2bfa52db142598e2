#pragma once
// A scriptable host for C++ tests, installed as the process-wide host bridge while it lives.
// It answers what a test sets, records what the library hands it, keeps its three stores in
// memory (mirrored to a file when given one, so that a later process sees them) and lets every
// thread attach (counting attachments). One at a time.
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hostapi/host_bridge.h"
#include "hostapi/silent_host_bridge.h"

namespace risk::testing {

class FakeHost : public SilentHostBridge {
 public:
  struct Delivery {
    std::string appKey;
    int32_t type;
    int32_t code;
    std::string text;
    bool operator==(const Delivery& other) const {
      return appKey == other.appKey && type == other.type && code == other.code && text == other.text;
    }
  };

  // With a path, the stores are loaded from it now and rewritten to it after every change.
  explicit FakeHost(std::string persistencePath = {});
  ~FakeHost() override { installHostBridge(nullptr); }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // Text methods: the answer set for each ("" otherwise), counted per method.
  void answer(HostText method, std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[method] = std::move(text);
  }
  int calls(HostText method) {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_[method];
  }
  // Calls of every fake host of this process, for the process-wide copies a test may find made.
  static int processCalls(HostText method) { return callsInProcess()[static_cast<int>(method)].load(); }
  // Each text call takes this long, as a JNI attach and call would.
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

  // HTTP: no reply until `answerPosts`; every post is kept.
  void answerPosts(int32_t status, ByteString body) {
    std::lock_guard<std::mutex> lock(mutex_);
    replyStatus_ = std::make_unique<int32_t>(status);
    replyBody_ = std::move(body);
  }
  std::vector<std::pair<std::string, ByteString>> posts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return posts_;
  }
  std::unique_ptr<PostReply> post(const std::string& url, const ByteString& body) override {
    std::lock_guard<std::mutex> lock(mutex_);
    posts_.push_back({url, body});
    if (!replyStatus_) return nullptr;
    auto reply = std::make_unique<PostReply>();
    reply->status = *replyStatus_;
    reply->body = replyBody_;
    return reply;
  }

  // What the library handed over.
  void deliverEvent(const std::string& appKey, int32_t type, int32_t code, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({appKey, type, code, text});
  }
  void deliverSituation(const std::string& appKey, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    situations_.push_back({appKey, text});
  }
  std::vector<Delivery> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // Waits (bounded) until at least `count` events were delivered.
  bool waitForEvents(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (events().size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::vector<std::pair<std::string, std::string>> situations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return situations_;
  }

  // Every thread can attach; a thread attached by this host counts once until it detaches.
  bool attachThread(bool& attachedHere) override {
    attachedHere = !attachedByHost();
    if (attachedHere) {
      ++attaches_;
      attachedByHost() = true;
    }
    return true;
  }
  void detachThread() override {
    ++detaches_;
    attachedByHost() = false;
  }
  int attaches() const { return attaches_.load(); }
  int detaches() const { return detaches_.load(); }

  // Stores A, B and C: counted calls, kept in the order received in the journal as
  // "<r|w|x><A|B|C>" (read, write, remove).
  void storeWrite(HostStore store, const std::string& name, const std::string& value) override;
  void storeRemove(HostStore store, const std::string& name) override;
  std::string storeRead(HostStore store, const std::string& name) override;
  // Direct access for arranging and inspecting copies; not counted.
  void set(HostStore store, const std::string& name, const std::string& value);
  std::map<std::string, std::string> contents(HostStore store);
  void clearAll();
  struct Calls {
    int reads = 0;
    int writes = 0;
    int removes = 0;
  };
  Calls calls(HostStore store);
  Calls totalCalls();
  std::vector<std::string> journal();

  // Framework queries.
  void setClassPresent(const std::string& className) {
    std::lock_guard<std::mutex> lock(mutex_);
    classes_.insert(className);
  }
  void setPackageInstalled(const std::string& packageName) {
    std::lock_guard<std::mutex> lock(mutex_);
    packages_.insert(packageName);
  }
  int packageQueries() const { return packageQueries_.load(); }
  HostAnswer classPresent(const std::string& className) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return classes_.count(className) != 0 ? HostAnswer::Yes : HostAnswer::No;
  }
  HostAnswer packageInstalled(const std::string& packageName) override {
    ++packageQueries_;
    std::lock_guard<std::mutex> lock(mutex_);
    return packages_.count(packageName) != 0 ? HostAnswer::Yes : HostAnswer::No;
  }

 private:
  static std::atomic<int>* callsInProcess() {
    static std::atomic<int> calls[kHostTextCount] = {};
    return calls;
  }
  static bool& attachedByHost() {
    thread_local bool attached = false;
    return attached;
  }
  static size_t index(HostStore store) { return static_cast<size_t>(store); }
  void persistStoresLocked();
  void loadStoresLocked();

  std::mutex mutex_;
  std::map<HostText, std::string> answers_;
  std::map<HostText, int> calls_;
  std::atomic<std::chrono::microseconds> latency_{std::chrono::microseconds(0)};
  std::unique_ptr<int32_t> replyStatus_;
  ByteString replyBody_;
  std::vector<std::pair<std::string, ByteString>> posts_;
  std::vector<Delivery> events_;
  std::vector<std::pair<std::string, std::string>> situations_;
  std::atomic<int> attaches_{0};
  std::atomic<int> detaches_{0};
  std::string persistencePath_;
  std::array<std::map<std::string, std::string>, 3> stores_;
  std::array<Calls, 3> storeCalls_{};
  std::vector<std::string> journal_;
  std::set<std::string> classes_;
  std::set<std::string> packages_;
  std::atomic<int> packageQueries_{0};
};

}  // namespace risk::testing
