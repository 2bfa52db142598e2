#pragma once
#include <string>

namespace risk {

// Reads an Android system property; false (value empty) when it does not exist. Long values
// come whole where the platform has the read callback.
bool readProperty(const std::string& name, std::string& value);

// The platform API level, read once per process ("ro.build.version.sdk", else
// "/system/build.prop"); anything below 16 counts as 16.
int apiLevel();
// The same reading without the process-wide cache.
int readApiLevel();

}  // namespace risk
