#pragma once
// Records the executable's machine at load (platform/executable_machine.h), as the Java side
// reads it, else natively.
#include <jni.h>

namespace risk {

// Reads the machine of /proc/self/exe through java.io.RandomAccessFile, else natively, and
// records it.
void detectExecutableMachine(JNIEnv* env);

}  // namespace risk
