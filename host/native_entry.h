#pragma once
// The work of JNI_OnLoad: banner, VM, executable machine, natives on the host class.
#include <jni.h>

namespace risk {

// Always JNI_VERSION_1_6, also when the class is missing or a registration failed.
jint onLibraryLoad(JavaVM* vm) noexcept;

}  // namespace risk
