#pragma once
// The two ways a situation member is added to a JSON object, and the host's JSON objects.
#include <string>

#include "common/json.h"
#include "common/types.h"

namespace risk {

// "set": stored as given, even when empty, replacing a member of the same key.
void setMember(json::Value& object, const std::string& key, const std::string& value);
// "put": stored only when the key is not empty and the value neither empty nor "null".
void putMember(json::Value& object, const std::string& key, const std::string& value);
// The same for a document whose members are all strings (the snapshot).
void setMember(StringMap& members, const std::string& key, const std::string& value);
void putMember(StringMap& members, const std::string& key, const std::string& value);

// Every member of a host's JSON object text, each with its JSON type ("set"). A text that does
// not parse to an object adds nothing.
void copyHostObject(json::Value& object, const std::string& text);
// The string members of a host's JSON object text under the put rule; others are dropped.
void putHostStrings(json::Value& object, const std::string& text);

}  // namespace risk
