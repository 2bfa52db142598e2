#pragma once
// The Java class that receives the natives and offers the host methods.
#include <jni.h>

namespace risk {

constexpr const char* kHostClassName = "com/qv/mobile/risk/a/d";

// Global reference made at load and never released; null when the class was not found.
jclass hostClass();
void setHostClass(jclass globalRef);

}  // namespace risk
