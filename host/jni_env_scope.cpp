#include "host/jni_env_scope.h"

#include <atomic>

#include "common/thread_names.h"
#include "platform/log.h"

namespace risk {
namespace {

std::atomic<JavaVM*> javaVmSlot{nullptr};

// OpenJDK declares the attach calls with void**, Android with JNIEnv**; the member's type picks.
// A thread of ours attaches under its own name, so that the host's Java thread dumps show it.
template <typename EnvSlot>
jint attachAsDaemon(jint(JNICALL* attach)(JavaVM*, EnvSlot**, void*), JavaVM* vm, JNIEnv** env) {
  char name[kMaxThreadNameLength + 1];
  if (!currentThreadNameOfOurs(name)) return attach(vm, reinterpret_cast<EnvSlot**>(env), nullptr);
  JavaVMAttachArgs arguments{JNI_VERSION_1_6, name, nullptr};
  return attach(vm, reinterpret_cast<EnvSlot**>(env), &arguments);
}

}  // namespace

JNIEnv* JniEnvScope::attachCurrentThread(bool& attachedHere) {
  attachedHere = false;
  JavaVM* vm = javaVm();
  if (vm == nullptr) {
    LOGE("jvm_ is null");  // fixed text
    return nullptr;
  }
  JNIEnv* env = nullptr;
  jint status = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
  if (status == JNI_OK) return env;
  if (status != JNI_EDETACHED) {
    LOGE("The current process not support JNI_VERSION_1_6");  // fixed text
    return nullptr;
  }
  if (attachAsDaemon(vm->functions->AttachCurrentThreadAsDaemon, vm, &env) != JNI_OK || env == nullptr) {
    LOGE("fail AttachCurrentThread");
    return nullptr;
  }
  attachedHere = true;
  return env;
}

void JniEnvScope::detachCurrentThread() {
  if (JavaVM* vm = javaVm()) vm->DetachCurrentThread();
}

void JniEnvScope::setJavaVm(JavaVM* vm) { javaVmSlot.store(vm, std::memory_order_release); }

JavaVM* JniEnvScope::javaVm() { return javaVmSlot.load(std::memory_order_acquire); }

}  // namespace risk
