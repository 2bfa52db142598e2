// The process-wide bridge: each operation opens a JniEnvScope and runs the JNI work in it.
#include <atomic>

#include "host/host_bridge.h"
#include "host/host_calls.h"
#include "host/jni_env_scope.h"

namespace risk {
namespace {

constexpr const char* kTextMethodNames[kHostTextCount] = {
    "f54d3eb", "fc98f3d", "f13a96a", "f7188e1", "f1578e2", "f50e08d", "fef56a0", "fa507ea",
    "f6e60da", "fee4375", "f43b146", "fd1ba48", "f9eb9cf", "f83f456", "f525577", "f723eb4",
    "f9c88c1", "f562b64", "f8ee83d", "f0ea7a1", "fb58283", "f664d69", "fb1b846", "f55da6d",
    "fc801c1", "fd7fd33", "f2cd759", "f4bb4fd", "f4770a0", "ff0ff68", "f905e9d", "fe53547",
    "f7404f8", "f47add0", "f822f4e", "f85b388", "f815fea", "fa7a091", "fbabaa8", "f4f0bb3",
    "fb417f2", "f28933f", "f88e8c0",
};

class JniHostBridge final : public HostBridge {
 public:
  std::string text(HostText method) override {
    return runWithEnv([method](JNIEnv* env) { return hostcall::text(env, method); }, std::string());
  }
  int32_t number() override {
    return runWithEnv([](JNIEnv* env) { return hostcall::number(env); }, int32_t{0});
  }
  std::unique_ptr<PostReply> post(const std::string& url, const ByteString& body) override {
    return runWithEnv([&](JNIEnv* env) { return hostcall::post(env, url, body); },
                      std::unique_ptr<PostReply>());
  }
  void deliverEvent(const std::string& appKey, int32_t type, int32_t code,
                    const std::string& text) override {
    JniEnvScope scope;
    if (scope) hostcall::deliverEvent(scope.env(), appKey, type, code, text);
  }
  void deliverSituation(const std::string& appKey, const std::string& text) override {
    JniEnvScope scope;
    if (scope) hostcall::deliverSituation(scope.env(), appKey, text);
  }
  void storeWrite(HostStore store, const std::string& name, const std::string& value) override {
    JniEnvScope scope;
    if (scope) hostcall::storeWrite(scope.env(), store, name, value);
  }
  void storeRemove(HostStore store, const std::string& name) override {
    JniEnvScope scope;
    if (scope) hostcall::storeRemove(scope.env(), store, name);
  }
  std::string storeRead(HostStore store, const std::string& name) override {
    return runWithEnv([&](JNIEnv* env) { return hostcall::storeRead(env, store, name); },
                      std::string());
  }
};

std::atomic<HostBridge*> installedBridge{nullptr};

}  // namespace

const char* hostTextMethodName(HostText method) {
  const int index = static_cast<int>(method);
  return index >= 0 && index < kHostTextCount ? kTextMethodNames[index] : "";
}

HostBridge& hostBridge() {
  if (HostBridge* installed = installedBridge.load(std::memory_order_acquire)) return *installed;
  static JniHostBridge jniBridge;
  return jniBridge;
}

void installHostBridge(HostBridge* bridge) { installedBridge.store(bridge, std::memory_order_release); }

}  // namespace risk
