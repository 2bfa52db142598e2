/*
 * Looks up an Android system property by name and copies out its text; the return value tells an
 * absent property from an empty one.
 */
#include "collect/system_properties.h"

#include "platform/properties.h"

namespace risk {

// Placeholder until the property collectors land.
bool readProperty(const std::string& name, std::string& value) {
  value.clear();
  const platform::PropertyInfo* info = platform::findProperty(name.c_str());
  if (info == nullptr) return false;
  std::string ignoredName;
  platform::readProperty(info, ignoredName, value);
  return true;
}

}  // namespace risk
