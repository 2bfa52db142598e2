/*
 * Writes reach the map through the string form of putValue, so pointers and JSON members follow
 * one rule for what is dropped.
 */
#include "collect/action_output.h"

#include "common/json.h"

namespace risk {

void putValue(StringMap& output, const std::string& key, const std::string& value) {
  if (key.empty() || value.empty() || value == "null") return;
  // A later write replaces the earlier value.
  output[key] = value;
}

void putValue(StringMap& output, const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return;
  putValue(output, std::string(key), std::string(value));
}

void mergeJsonObject(StringMap& output, const std::string& text) {
  if (text.empty() || text == "null") return;
  json::Value document;
  if (!json::parse(text, document) || !document.is_object()) return;
  for (const auto& [name, member] : document.items()) {
    // A dropped member leaves any value already under its name untouched.
    if (member.is_string()) putValue(output, name, member.get_ref<const std::string&>());
  }
}

void eraseKey(StringMap& output, const std::string& key) {
  if (!key.empty()) output.erase(key);
}

}  // namespace risk
