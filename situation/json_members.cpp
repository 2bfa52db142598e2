#include "situation/json_members.h"

namespace risk {
namespace {

// The host's text as a JSON object; false for anything else.
bool parseHostObject(const std::string& text, json::Value& parsed) {
  if (text.empty()) return false;
  return json::parse(text, parsed) && parsed.is_object();
}

}  // namespace

void setMember(json::Value& object, const std::string& key, const std::string& value) { object[key] = value; }

void putMember(json::Value& object, const std::string& key, const std::string& value) {
  if (key.empty() || value.empty() || value == "null") return;
  object[key] = value;
}

void copyHostObject(json::Value& object, const std::string& text) {
  json::Value parsed;
  if (!parseHostObject(text, parsed)) return;
  for (auto& [key, member] : parsed.items()) object[key] = std::move(member);
}

void putHostStrings(json::Value& object, const std::string& text) {
  json::Value parsed;
  if (!parseHostObject(text, parsed)) return;
  for (const auto& [key, member] : parsed.items()) {
    if (member.is_string()) putMember(object, key, member.get_ref<const std::string&>());
  }
}

}  // namespace risk
