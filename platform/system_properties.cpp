#include "platform/system_properties.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/device_files.h"
#include "platform/properties.h"

namespace risk::platform {
namespace {

constexpr int kLowestApiLevel = 16;

void copyValue(void* cookie, const char*, const char* value, uint32_t) {
  *static_cast<std::string*>(cookie) = value != nullptr ? value : "";
}

int apiLevelFromBuildProp() {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(devicePath("/system/build.prop").c_str(), "r"),
                                             &std::fclose);
  if (!file) return 0;
  static const char kPrefix[] = "ro.build.version.sdk=";
  char line[128];
  while (std::fgets(line, sizeof line, file.get()) != nullptr) {
    if (std::strncmp(line, kPrefix, sizeof kPrefix - 1) == 0) return std::atoi(line + sizeof kPrefix - 1);
  }
  return 0;
}

}  // namespace

bool readPropertyValue(const std::string& name, std::string& value) {
  value.clear();
  const PropertyInfo* info = findProperty(name.c_str());
  if (info == nullptr) return false;
  if (hasReadCallback()) {
    readPropertyCallback(info, copyValue, &value);
    return true;
  }
  std::string ignoredName;
  readProperty(info, ignoredName, value);
  return true;
}

int readApiLevel() {
  char value[kPropertyValueMax];
  int level = getProperty("ro.build.version.sdk", value) > 0 ? std::atoi(value) : 0;
  if (level <= 0) level = apiLevelFromBuildProp();
  return level < kLowestApiLevel ? kLowestApiLevel : level;
}

int apiLevel() {
  static const int level = readApiLevel();
  return level;
}

}  // namespace risk::platform
