#pragma once
// The 18 static natives of the host class.
#include <jni.h>

namespace risk {

// Registers each native with a call of its own; a failed one is skipped and the rest go on.
// Returns how many were registered.
int registerNatives(JNIEnv* env, jclass hostClass);

}  // namespace risk
