#pragma once
// Test-only view of the log, available in the Linux build alone.
#include "platform/log.h"

namespace risk::platform {

using LogObserver = void (*)(LogPriority priority, const char* message);

// Every later log message is also passed to `observer` (null stops it).
void setLogObserver(LogObserver observer);

}  // namespace risk::platform
