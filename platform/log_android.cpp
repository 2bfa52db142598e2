#include "platform/log.h"

#include <android/log.h>

#include <cstdarg>

namespace risk::platform {

void logPrint(LogPriority priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  __android_log_vprint(static_cast<int>(priority), "Risk", format, args);
  va_end(args);
}

}  // namespace risk::platform
