/*
 * Sets up the runtime context first and starts the SDK object only if that worked; otherwise sdk
 * stays untouched.
 */
#include "host/android_init.h"

#include "android/android_risk_sdk.h"
#include "host/runtime_context_setup.h"
#include "platform/log.h"

namespace risk {

bool initAndroid(AndroidRiskSdk& sdk, JNIEnv* env, jobject context) {
  if (!setUpRuntimeContext(env, context)) {
    LOGE("fail to da2_android_init");  // fixed text
    return false;
  }
  sdk.initAndroid();
  return true;
}

}  // namespace risk
