#pragma once
// How actions write into the collected data.
#include <string>

#include "common/types.h"

namespace risk {

// Writes key = value unless the key is empty or the value is empty or "null".
void putValue(StringMap& output, const std::string& key, const std::string& value);
// The same; null pointers write nothing.
void putValue(StringMap& output, const char* key, const char* value);

// Offers every string member of a JSON object text to putValue. Empty text, "null", text that
// does not parse and anything but an object write nothing; non-string members are skipped.
void mergeJsonObject(StringMap& output, const std::string& text);

// Removes the key when present.
void eraseKey(StringMap& output, const std::string& key);

}  // namespace risk
