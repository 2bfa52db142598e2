#include "host/string_map_jni.h"

#include "host/jni_local_ref.h"
#include "host/jni_text.h"

namespace risk {

StringMap toStringMap(JNIEnv* env, jobjectArray pairs) {
  StringMap map;
  if (pairs == nullptr) return map;
  const jsize length = env->GetArrayLength(pairs);
  for (jsize at = 0; at + 1 < length; at += 2) {
    // Both references die with the pair, so that arrays of any length fit the local table.
    LocalRef<jstring> key(env, static_cast<jstring>(env->GetObjectArrayElement(pairs, at)));
    LocalRef<jstring> value(env, static_cast<jstring>(env->GetObjectArrayElement(pairs, at + 1)));
    if (!key || !value) continue;
    map.emplace(javaStringText(env, key.get()), javaStringText(env, value.get()));
  }
  return map;
}

}  // namespace risk
