// The process-wide bridge: each operation opens a JniEnvScope and runs the JNI work in it.
#include <atomic>

#include "host/host_bridge.h"
#include "host/host_calls.h"
#include "host/jni_env_scope.h"

namespace risk {
namespace {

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

HostBridge& hostBridge() {
  if (HostBridge* installed = installedBridge.load(std::memory_order_acquire)) return *installed;
  static auto* jniBridge = new JniHostBridge();  // never destroyed, as its callers may outlive exit
  return *jniBridge;
}

void installHostBridge(HostBridge* bridge) { installedBridge.store(bridge, std::memory_order_release); }

}  // namespace risk
