/*
 * Looks up a static method ID on first use and keeps it in an atomic slot for later calls.
 */
#include "host/method_cache.h"

namespace risk {

jmethodID StaticMethodSlot::resolve(JNIEnv* env, jclass hostClass) {
  if (jmethodID cached = id_.load(std::memory_order_relaxed)) return cached;
  jmethodID found = env->GetStaticMethodID(hostClass, name_, signature_);
  id_.store(found, std::memory_order_relaxed);
  if (env->ExceptionCheck()) return nullptr;
  return found;
}

}  // namespace risk
