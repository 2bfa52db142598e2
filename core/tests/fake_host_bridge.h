/*
 * Constructing the fake installs it as the host bridge, so code under test reaches it through the
 * normal host calls. Posts, events and situations are appended in arrival order, and tests read
 * them back as copies. One mutex covers the records and the prepared answers, because library
 * threads may call in while the test thread reads or changes them.
 */
#pragma once
// A host bridge that records what the library hands the host and answers what a test sets.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hostapi/host_bridge.h"
#include "hostapi/silent_host_bridge.h"

namespace risk::coretest {

class FakeHostBridge : public SilentHostBridge {
 public:
  struct Delivery {
    std::string appKey;
    int32_t type;
    int32_t code;
    std::string text;
    // Field-by-field equality lets a test compare whole lists of deliveries.
    bool operator==(const Delivery& other) const {
      return appKey == other.appKey && type == other.type && code == other.code && text == other.text;
    }
  };

  FakeHostBridge() { installHostBridge(this); }
  // Uninstalls before the members are destroyed, so the bridge pointer does not dangle. Keep one
  // fake alive at a time, since the end of one also removes another's installation.
  ~FakeHostBridge() override { installHostBridge(nullptr); }

  std::string text(HostText method) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return method == HostText::HostString ? hostString_ : std::string();
  }
  int32_t number() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return number_;
  }
  std::unique_ptr<PostReply> post(const std::string& url, const ByteString& body) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the reply is chosen, so a post that gets null still shows up in posts().
    posts_.push_back({url, body});
    if (!replyStatus_) return nullptr;
    auto reply = std::make_unique<PostReply>();
    reply->status = *replyStatus_;
    reply->body = replyBody_;
    return reply;
  }
  void deliverEvent(const std::string& appKey, int32_t type, int32_t code, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({appKey, type, code, text});
  }
  void deliverSituation(const std::string& appKey, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    situations_.push_back({appKey, text});
  }

  void answerPosts(int32_t status, ByteString body) {
    std::lock_guard<std::mutex> lock(mutex_);
    replyStatus_ = std::make_unique<int32_t>(status);
    replyBody_ = std::move(body);
  }
  std::vector<std::pair<std::string, ByteString>> posts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return posts_;
  }
  std::vector<Delivery> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<std::pair<std::string, std::string>> situations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return situations_;
  }

 private:
  std::mutex mutex_;
  std::string hostString_;
  int32_t number_ = 0;
  // Null until answerPosts is called, which keeps "no reply" distinct from a reply with status 0.
  std::unique_ptr<int32_t> replyStatus_;
  ByteString replyBody_;
  std::vector<std::pair<std::string, ByteString>> posts_;
  std::vector<Delivery> events_;
  std::vector<std::pair<std::string, std::string>> situations_;
};

}  // namespace risk::coretest
