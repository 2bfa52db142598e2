#pragma once
// The host bridge that speaks JNI, installed when the library loads.
#include "hostapi/host_bridge.h"

namespace risk {

// The process-wide JNI bridge; never destroyed, as its callers may outlive exit.
HostBridge& jniHostBridge();

}  // namespace risk
