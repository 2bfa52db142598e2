#pragma once
// A fake SDK object for the token flow: collected data, stored values and a scripted server.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "container/container.h"
#include "core/risk_app.h"
#include "core/risk_sdk.h"
#include "common/wall_clock.h"
#include "crypto/cipher_scheme.h"
#include "testing/log_recorder.h"

namespace risk::tokentest {

using testing::LogRecorder;

// Moves the token flow's wall clock by an offset while alive.
class ShiftedClock {
 public:
  ShiftedClock() {
    // The offset is static and outlives the object, so a shift left by an earlier test is cleared
    // before the clock is installed.
    offset() = 0;
    setWallClockForTesting(&now);
  }
  ~ShiftedClock() { setWallClockForTesting(nullptr); }
  // The clock counts microseconds: 61 seconds add 61000000.
  void advanceSeconds(int64_t seconds) { offset() += seconds * 1000000; }

 private:
  static int64_t now() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() + offset();
  }
  // The clock is installed as a plain function without an object, so its state is static. It is
  // atomic because other threads may read the time while a test advances it.
  static std::atomic<int64_t>& offset() {
    static std::atomic<int64_t> value{0};
    return value;
  }
};

// Protobuf encodings of a response, written by hand so the tests do not trust the wire module.
inline void appendVarint(ByteString& out, uint64_t value) {
  // Writes seven bits at a time, lowest first, with the top bit set on all bytes but the last: 300
  // becomes AC 02. The loop runs at least once, so zero still gives one byte.
  do {
    uint8_t byte = value & 0x7f;
    value >>= 7;
    out += static_cast<char>(value != 0 ? byte | 0x80 : byte);
  } while (value != 0);
}

inline void appendText(ByteString& out, int field, const ByteString& text) {
  // The low three bits hold wire type 2, length-delimited: field 1 gives the byte 0A, field 2
  // gives 12.
  appendVarint(out, static_cast<uint64_t>(field) << 3 | 2);
  appendVarint(out, text.size());
  out += text;
}

inline ByteString tokenReply(const std::string& token, const std::string* installationId = nullptr) {
  ByteString reply;
  appendText(reply, 1, token);
  // A null pointer leaves the field out, while an empty string writes it with length zero.
  if (installationId != nullptr) appendText(reply, 2, *installationId);
  return reply;
}

inline ByteString responseEnvelope(int32_t type, const ByteString& payload, int32_t status) {
  ByteString envelope;
  appendVarint(envelope, 1 << 3);
  // Going through int64_t extends the sign, as Protobuf does for a negative int32, so such a value
  // takes ten bytes.
  appendVarint(envelope, static_cast<uint64_t>(static_cast<int64_t>(type)));
  appendText(envelope, 2, payload);
  appendVarint(envelope, 3 << 3);
  appendVarint(envelope, static_cast<uint64_t>(static_cast<int64_t>(status)));
  return envelope;
}

struct PostedRequest {
  std::string url;
  ByteString body;
};

// Answers a request; null means the host gave no reply.
using Responder = std::function<std::unique_ptr<PostReply>(const PostedRequest&)>;

class FakeSdk : public RiskSdk {
 public:
  FakeSdk() {
    packageName = "com.example.host";
    sdkVersion = "v7_6_3r_6b0034a9";
    apiLevelText = "33";
  }

  CollectReport collect(RiskApp&, const StringMap& parameters, StringMap& output) override {
    ++collectCalls;
    output["K1062"] = "device";
    output["K0000"] = "";
    for (const auto& [key, value] : parameters) {
      if (key.rfind("KEY_", 0) != 0 && key.rfind("PRIVATE_", 0) != 0) output["user_" + key] = value;
    }
    for (const auto& entry : collectedExtra) output.insert(entry);
    return collectReport;
  }

  std::string getValue(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // A name that was not stored reads as an empty string.
    return values_[name];
  }
  void setValue(const std::string& name, const std::string& value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[name] = value;
  }

  std::unique_ptr<PostReply> postRequest(const std::string& url, const ByteString& body) override {
    PostedRequest request{url, body};
    Responder answer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      posted_.push_back(request);
      // The responder is copied under the lock and called after its release. One that sleeps then
      // blocks neither stored values nor posted(), and one that throws has already had its request
      // counted.
      answer = responder_;
    }
    return answer ? answer(request) : nullptr;
  }

  void respondWith(Responder responder) {
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
  }
  std::vector<PostedRequest> posted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return posted_;
  }
  size_t postCount() { return posted().size(); }

  std::atomic<int> collectCalls{0};
  // What each collect adds and reports; set before the calls.
  StringMap collectedExtra;
  CollectReport collectReport;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> values_;
  std::vector<PostedRequest> posted_;
  Responder responder_;
};

class FakeApp : public RiskApp {
 public:
  FakeApp(const std::string& appKey, RiskSdk* sdk) : RiskApp(appKey, sdk) {}
  std::string getAppValue(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_[name];
  }
  void setAppValue(const std::string& name, const std::string& value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[name] = value;
    ++generation_;
  }
  void setAppValues(const std::vector<std::pair<std::string, std::string>>& values) override {
    for (const auto& [name, value] : values) setAppValue(name, value);
  }
  std::vector<std::string> getAppValues(const std::vector<std::string>& names) override {
    std::vector<std::string> values;
    for (const std::string& name : names) values.push_back(getAppValue(name));
    return values;
  }
  // Every write changes it, as the local store's does, so the token flow keeps what it read.
  bool appValuesGeneration(uint64_t& generation) override {
    std::lock_guard<std::mutex> lock(mutex_);
    generation = generation_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> values_;
  uint64_t generation_ = 0;
};

// The server's side of an exchange: the reply body for a plain response under the scheme.
inline std::unique_ptr<PostReply> enciphered(const CipherScheme& scheme, const ByteString& plain,
                                             int32_t httpStatus = 200) {
  auto reply = std::make_unique<PostReply>();
  reply->status = httpStatus;
  // Packed first and enciphered second, so the receiver decrypts before it unpacks.
  reply->body = scheme.encrypt(packContainer(plain));
  return reply;
}

// A server that issues "token-N" to every request, after `delay`.
inline Responder issuingServer(bool legacy, const std::string& appKey,
                               std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
  // Copying a std::function copies its closure, and postRequest does so for each request. The
  // shared counter makes the copies count on together; the first token is "token-1".
  auto issued = std::make_shared<std::atomic<int>>(0);
  return [=](const PostedRequest&) {
    std::this_thread::sleep_for(delay);
    auto scheme = makeCipherScheme(legacy, appKey);
    std::string token = "token-" + std::to_string(++*issued);
    return enciphered(*scheme, responseEnvelope(1002, tokenReply(token), 0));
  };
}

}  // namespace risk::tokentest
