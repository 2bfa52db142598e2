#pragma once
// Process-wide cache of the static method IDs of the host class.
#include <jni.h>

#include <atomic>

namespace risk {

class StaticMethodSlot {
 public:
  constexpr StaticMethodSlot(const char* name, const char* signature)
      : name_(name), signature_(signature) {}

  // The cached ID, looked up on first use. Null with the lookup's exception still pending when
  // the method is missing; the slot then stays empty so that the next call looks again.
  jmethodID resolve(JNIEnv* env, jclass hostClass);

  const char* name() const { return name_; }
  const char* signature() const { return signature_; }

 private:
  const char* name_;
  const char* signature_;
  // Written without a lock: concurrent first uses store the same value.
  std::atomic<jmethodID> id_{nullptr};
};

}  // namespace risk
