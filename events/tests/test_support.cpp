#include "events/tests/test_support.h"

#include "host/jni_env_scope.h"

namespace risk::test {
namespace {

thread_local JNIEnv* attachedEnv = nullptr;
JNIEnv* sharedEnv = nullptr;

}  // namespace

std::atomic<int> FakeJavaVm::attaches_{0};
std::atomic<int> FakeJavaVm::detaches_{0};

FakeJavaVm::FakeJavaVm() {
  invoke_.GetEnv = &getEnv;
  invoke_.AttachCurrentThread = &attach;
  invoke_.AttachCurrentThreadAsDaemon = &attach;
  invoke_.DetachCurrentThread = &detach;
  vm_.functions = &invoke_;
  env_.functions = &native_;
  sharedEnv = &env_;
  JniEnvScope::setJavaVm(&vm_);
}

FakeJavaVm::~FakeJavaVm() { JniEnvScope::setJavaVm(nullptr); }

jint FakeJavaVm::getEnv(JavaVM*, void** env, jint) {
  *env = attachedEnv;
  return attachedEnv != nullptr ? JNI_OK : JNI_EDETACHED;
}

jint FakeJavaVm::attach(JavaVM*, void** env, void*) {
  ++attaches_;
  attachedEnv = sharedEnv;
  *env = attachedEnv;
  return JNI_OK;
}

jint FakeJavaVm::detach(JavaVM*) {
  ++detaches_;
  attachedEnv = nullptr;
  return JNI_OK;
}

}  // namespace risk::test
