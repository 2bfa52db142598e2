#pragma once
// Where the device's fixed paths (/proc, /sys, /system, /data, ...) are found. On Android they
// are used as they stand; the Linux stand-in can place them under a fixture root.
#include <string>

namespace risk::platform {

// The directory that stands for "/" in tests (RISK_FS_ROOT); null on Android and when unset.
const char* fixtureRoot();

// The collectors' rule: the path at which the fixed absolute `path` is read on this build, the
// same path under the fixture root when there is one.
std::string devicePath(const char* path);

}  // namespace risk::platform
