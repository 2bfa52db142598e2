#pragma once
// The handles that the creation native gave out. Natives resolve their handle here, so that a
// value the host made up (0 included) reaches no object.
#include <jni.h>

namespace risk {

class AndroidRiskSdk;

jlong rememberSdkHandle(AndroidRiskSdk* sdk);

// The object of a handle that creation returned; null for any other value.
AndroidRiskSdk* sdkFromHandle(jlong handle);

}  // namespace risk
