#pragma once
// The Android initialisation of a newly set-up SDK object.
#include <jni.h>

namespace risk {

class AndroidRiskSdk;

// Records the runtime context from the host's context, then runs the rest of the SDK's
// initialisation. False (logged) when no context could be had: nothing was started then.
bool initAndroid(AndroidRiskSdk& sdk, JNIEnv* env, jobject context);

}  // namespace risk
