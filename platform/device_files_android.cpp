#include "platform/device_files.h"

namespace risk::platform {

const char* fixtureRoot() { return nullptr; }

std::string devicePath(const char* path) { return path != nullptr ? path : ""; }

}  // namespace risk::platform
