#pragma once
// The container checks of one pass, in parts a test can run alone. The package name and data
// directory are the application's; an empty one skips what needs it.
#include <string>

namespace risk {

void checkContainerSigns(const std::string& packageName, const std::string& dataDirectory);

// A container product or engine in the data directory's path, and a parent directory of it that
// can be listed.
void checkDataDirectory(const std::string& packageName, const std::string& dataDirectory);
// A container product's package files or an engine's library mapped into the process.
void checkMappedFiles(const std::string& packageName);
// A Linux container runtime for Android.
void checkAndroidContainerRuntime();

// The first sign that this process runs in a Linux container (of any system), or "".
std::string linuxContainerSign();

}  // namespace risk
