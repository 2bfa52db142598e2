#pragma once
// Reading the settings of an app's options or a call's parameters.
#include <string>

#include "common/types.h"

namespace risk {

// "KEY_..." and "PRIVATE_..." keys are settings; every other key is a user parameter.
bool isSettingKey(const std::string& key);

// The value of `key`, or `fallback` when absent (and, with `emptyIsAbsent`, when empty).
std::string readSetting(const StringMap& parameters, const std::string& key,
                        const std::string& fallback, bool emptyIsAbsent);

// Boolean rule: trimmed, lower-cased "true" (and "clear" when `acceptClear`); absent is false.
bool readBooleanSetting(const StringMap& parameters, const std::string& key, bool acceptClear);

// Number rule: C atoi of the text; out-of-range values saturate instead of being undefined.
int readNumberText(const std::string& text);

// An address setting: absent or empty gives `defaultBase` + `path`; a value of scheme and host
// only (exactly two '/') gets `path` appended; any other value is used as given.
std::string addressSetting(const StringMap& parameters, const std::string& key,
                           const std::string& defaultBase, const char* path);
// "KEY_URL": default base + "/udid/m1"; scheme-and-host only values get "/udid/m1" appended.
std::string tokenUrl(const StringMap& parameters, const std::string& defaultBase);
// "KEY_DELAY_MS_TIME": 5000 by default; below 1 counts as 5000, above 30000 as 30000.
int tokenWaitMs(const StringMap& parameters);
// "PRIVATE_CLEAR_TOKEN" ("true" or "clear").
bool clearTokenRequested(const StringMap& parameters);
// "PRIVATE_COLLECT_TIMEOUT": "500" by default, empty reads as 0.
int collectTimeoutMs(const StringMap& parameters);
// "PRIVATE_BLACK": the enciphered skip list, empty by default.
std::string blackListText(const StringMap& parameters);
// "KEY_MANAGER_ALGORITHM": "legacy" by default (empty counts as absent).
std::string managerAlgorithm(const StringMap& parameters);

}  // namespace risk
