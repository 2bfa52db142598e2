#include "platform/device_files.h"

namespace risk::platform {

std::string devicePath(const char* path) { return path != nullptr ? path : ""; }

}  // namespace risk::platform
