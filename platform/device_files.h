#pragma once
// Where the device's fixed paths (/proc, /sys, /system, /data, ...) are found. On Android they
// are used as they stand; the Linux stand-in can place them under a fixture root.
#include <string>

namespace risk::platform {

// The path at which the fixed absolute `path` is read on this build.
std::string devicePath(const char* path);

}  // namespace risk::platform
