#pragma once
// Process-wide facts about the host application, set once by the Android initialisation.
#include <jni.h>

#include <string>

namespace risk {

struct RuntimeContext {
  jobject context = nullptr;  // global reference, never released
  std::string packageName;
  std::string packagePath;    // package archive; empty when unknown
  std::string dataDirectory;  // empty when unknown
};

// The recorded context; empty fields before the initialisation.
const RuntimeContext& runtimeContext();

// Sets the runtime context up from the given Android context; succeeds once per process.
bool setUpRuntimeContext(JNIEnv* env, jobject context);

}  // namespace risk
