#pragma once
// A JNI environment for the current thread, attached for the scope when it was not.
#include <jni.h>

#include <utility>

namespace risk {

class JniEnvScope {
 public:
  JniEnvScope() : env_(attachCurrentThread(attachedHere_)) {}
  ~JniEnvScope() {
    if (attachedHere_) detachCurrentThread();
  }
  JniEnvScope(const JniEnvScope&) = delete;
  JniEnvScope& operator=(const JniEnvScope&) = delete;

  // Null when no environment could be had (the reason is logged).
  JNIEnv* env() const { return env_; }
  explicit operator bool() const { return env_ != nullptr; }

  static void setJavaVm(JavaVM* vm);
  static JavaVM* javaVm();

  // The thread's environment, attaching it as a daemon when it has none (`attachedHere` says
  // so: detachCurrentThread is then owed); null, logged, when none can be had.
  static JNIEnv* attachCurrentThread(bool& attachedHere);
  static void detachCurrentThread();

 private:
  bool attachedHere_ = false;
  JNIEnv* env_;
};

// Runs `function(JNIEnv*)` with an environment; returns `fallback` when there is none.
template <typename Function, typename Result>
Result runWithEnv(Function&& function, Result fallback) {
  JniEnvScope scope;
  if (!scope) return fallback;
  return std::forward<Function>(function)(scope.env());
}

}  // namespace risk
