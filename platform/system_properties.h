#pragma once
// System properties read the way the collectors and the natives need them, and the API level.
#include <string>

namespace risk::platform {

// Reads a system property; false (value empty) when it does not exist. Long values come whole
// where the platform has the read callback.
bool readPropertyValue(const std::string& name, std::string& value);

// The platform API level, read once per process ("ro.build.version.sdk", else
// "/system/build.prop"); anything below 16 counts as 16.
int apiLevel();
// The same reading without the process-wide cache.
int readApiLevel();

}  // namespace risk::platform
