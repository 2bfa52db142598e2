// Android: the table of android_code_places.cpp.
#include "platform/android_code_places.h"
#include "platform/library_locations.h"

namespace risk::platform {

bool inSystemPartition(std::string_view path) { return inAndroidCodePlace(path, true); }

bool inInstalledPlace(std::string_view path) { return inAndroidCodePlace(path, false); }

}  // namespace risk::platform
