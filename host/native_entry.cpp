/*
 * Prepares the library when the VM loads it: the VM pointer and the bridge are stored first, then
 * an environment is opened to examine the machine and bind the natives to the host class. A
 * failure on the way ends the remaining steps, but loading still succeeds.
 */
#include "host/native_entry.h"

#include "host/executable_machine.h"
#include "host/host_class.h"
#include "host/jni_host_bridge.h"
#include "host/jni_env_scope.h"
#include "host/jni_local_ref.h"
#include "host/natives.h"
#include "platform/log.h"
#include "platform/system.h"

namespace risk {
namespace {

void registerOnHostClass(JNIEnv* env) {
  jclass found = env->FindClass(kHostClassName);
  if (clearPendingException(env) || found == nullptr) return;
  LocalRef<jclass> local(env, found);
  // The local reference dies with this scope, so the class is kept through a global one.
  jclass global = static_cast<jclass>(env->NewGlobalRef(found));
  if (global == nullptr) return;
  setHostClass(global);
  registerNatives(env, global);
}

void onLoad(JavaVM* vm) {
  // fixed text
  LOGI("Risk " RISK_SDK_VERSION " %s/%dkps", platform::abiName(),
       static_cast<int>(platform::pageSize() >> 10));
  platform::initHookSignalGuard();
  // Has to come before the scope below, which needs the VM to find an environment.
  JniEnvScope::setJavaVm(vm);
  installHostBridge(&jniHostBridge());
  JniEnvScope scope;
  if (!scope) {
    LOGW("fail to get JNIEnv");
    return;
  }
  detectExecutableMachine(scope.env());
  registerOnHostClass(scope.env());
}

}  // namespace

jint onLibraryLoad(JavaVM* vm) noexcept {
  try {
    onLoad(vm);
  } catch (...) {
  }
  return JNI_VERSION_1_6;
}

}  // namespace risk
