/*
 * Turns the string map of settings into typed values. The readers go through readSetting or look
 * the key up themselves, then interpret the text as a word, a number or an address. None of them
 * reports an error: missing or unusable text ends in a default, a limit or a plain zero.
 */
#include "core/options.h"

#include <climits>
#include <cstdlib>

namespace risk {
namespace {

constexpr const char* kTokenPath = "/udid/m1";
constexpr int kDefaultWaitMs = 5000;
constexpr int kLongestWaitMs = 30000;

bool startsWith(const std::string& text, const char* prefix) {
  // A text shorter than the prefix is compared as far as it goes and counts as different, so no
  // length check is needed.
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// A fixed ASCII set, so the result does not depend on the locale and negative char values are no
// problem.
bool isTrimmedSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trimmedLowerCase(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isTrimmedSpace(text[begin])) ++begin;
  while (end > begin && isTrimmedSpace(text[end - 1])) --end;
  // For text made only of spaces both ends meet, and the result is empty.
  std::string result = text.substr(begin, end - begin);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

}  // namespace

bool isSettingKey(const std::string& key) { return startsWith(key, "KEY_") || startsWith(key, "PRIVATE_"); }

std::string readSetting(const StringMap& parameters, const std::string& key, const std::string& fallback,
                        bool emptyIsAbsent) {
  auto found = parameters.find(key);
  if (found == parameters.end()) return fallback;
  if (emptyIsAbsent && found->second.empty()) return fallback;
  return found->second;
}

bool readBooleanSetting(const StringMap& parameters, const std::string& key, bool acceptClear) {
  auto found = parameters.find(key);
  if (found == parameters.end()) return false;
  const std::string word = trimmedLowerCase(found->second);
  return word == "true" || (acceptClear && word == "clear");
}

// atoi's reading, but saturating where atoi's result would be undefined.
int readNumberText(const std::string& text) {
  // strtol skips leading space and stops at the first character that does not fit: "12ab" reads as
  // 12 and "abc" as 0. Where long has 32 bits it saturates by itself, and the checks below change
  // nothing.
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string addressSetting(const StringMap& parameters, const std::string& key,
                           const std::string& defaultBase, const char* path) {
  std::string url = readSetting(parameters, key, std::string(), true);
  if (url.empty()) return defaultBase + path;
  size_t slashes = 0;
  for (char c : url) slashes += (c == '/');
  if (slashes == 2) url += path;  // scheme and host only
  return url;
}

std::string tokenUrl(const StringMap& parameters, const std::string& defaultBase) {
  return addressSetting(parameters, "KEY_URL", defaultBase, kTokenPath);
}

int tokenWaitMs(const StringMap& parameters) {
  const std::string text = readSetting(parameters, "KEY_DELAY_MS_TIME", std::string(), true);
  if (text.empty()) return kDefaultWaitMs;
  const int value = readNumberText(text);
  // Text without a number reads as 0 and so lands on the default here too, while "40000" is cut to
  // 30000 below.
  if (value < 1) return kDefaultWaitMs;
  if (value > kLongestWaitMs) return kLongestWaitMs;
  return value;
}

bool clearTokenRequested(const StringMap& parameters) {
  return readBooleanSetting(parameters, "PRIVATE_CLEAR_TOKEN", true);
}

int collectTimeoutMs(const StringMap& parameters) {
  // Not clamped like the token wait: zero or a negative number reaches runActionWithinLimit as
  // given, and an action then counts as in time only if it is already done when the wait begins.
  return readNumberText(readSetting(parameters, "PRIVATE_COLLECT_TIMEOUT", "500", false));
}

std::string blackListText(const StringMap& parameters) {
  return readSetting(parameters, "PRIVATE_BLACK", std::string(), false);
}

std::string managerAlgorithm(const StringMap& parameters) {
  return readSetting(parameters, "KEY_MANAGER_ALGORITHM", "legacy", true);
}

}  // namespace risk
