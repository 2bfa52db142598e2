#include "situation/json_members.h"

namespace risk {
namespace {

// The host's text as a JSON object; false for anything else.
bool parseHostObject(const std::string& text, json::Value& parsed) {
  if (text.empty()) return false;
  return json::parse(text, parsed) && parsed.is_object();
}

bool puttable(const std::string& key, const std::string& value) {
  return !key.empty() && !value.empty() && value != "null";
}

}  // namespace

void setMember(json::Value& object, const std::string& key, const std::string& value) { object[key] = value; }

void putMember(json::Value& object, const std::string& key, const std::string& value) {
  if (puttable(key, value)) object[key] = value;
}

void setMember(StringMap& members, const std::string& key, const std::string& value) { members[key] = value; }

void putMember(StringMap& members, const std::string& key, const std::string& value) {
  if (puttable(key, value)) members[key] = value;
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
