#pragma once
// The table of Android's places of installed code (android_code_places.cpp).
#include <string_view>

namespace risk::platform {

// True when `path` lies in a place of the table: its read-only system partitions alone, or every
// place (the places of installed packages too).
bool inAndroidCodePlace(std::string_view path, bool systemPartitionsOnly);

}  // namespace risk::platform
