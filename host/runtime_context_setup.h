#pragma once
// The runtime context (hostapi/runtime_context.h) read from the host's Android context.
#include <jni.h>

namespace risk {

// Reads the package name, package file and data directory of the given context (else of the
// running application) and records them; succeeds once per process. A call that finds no
// context leaves the chance to a later one.
bool setUpRuntimeContext(JNIEnv* env, jobject context);

// The application context kept by the set-up (a global reference), or null before it.
jobject contextObject();

}  // namespace risk
