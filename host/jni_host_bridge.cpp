// Each operation opens a JniEnvScope and runs the JNI work in it.
#include "host/jni_host_bridge.h"

#include "host/framework_queries.h"
#include "host/host_calls.h"
#include "host/jni_env_scope.h"

namespace risk {
namespace {

// Stateless adapter that gives the native code its HostBridge operations by forwarding to the
// hostcall functions. Calls with a result go through runWithEnv together with a fallback answer,
// while calls without one open their own scope and do nothing when it holds no environment.
// Callers therefore see a default value, not an error, when the host cannot be reached.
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
    // The scope must outlive the host call, because the JNIEnv it hands out is used until that
    // call returns. An empty scope drops the event silently.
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
  bool attachThread(bool& attachedHere) override {
    // Works on the thread directly, not through a scope, because the attachment has to last beyond
    // this call. attachedHere is passed on so that the caller can learn whether a matching
    // detachThread is due.
    return JniEnvScope::attachCurrentThread(attachedHere) != nullptr;
  }
  void detachThread() override { JniEnvScope::detachCurrentThread(); }
  HostAnswer classPresent(const std::string& className) override {
    // The fallback is Unknown, so a failure to reach the VM is not mistaken for an absent class.
    return runWithEnv([&](JNIEnv* env) { return hostcall::classPresent(env, className); }, HostAnswer::Unknown);
  }
  HostAnswer packageInstalled(const std::string& packageName) override {
    return runWithEnv([&](JNIEnv* env) { return hostcall::packageInstalled(env, packageName); },
                      HostAnswer::Unknown);
  }
  bool applicationFlags(int32_t& flags) override {
    return runWithEnv([&](JNIEnv* env) { return hostcall::applicationFlags(env, flags); }, false);
  }
  HostAnswer javaDebuggerConnected() override {
    return runWithEnv([](JNIEnv* env) { return hostcall::javaDebuggerConnected(env); }, HostAnswer::Unknown);
  }
};

}  // namespace

HostBridge& jniHostBridge() {
  // Initialised once even when several threads make the first call together.
  static auto* bridge = new JniHostBridge();
  return *bridge;
}

}  // namespace risk
