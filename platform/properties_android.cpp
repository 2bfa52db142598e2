#include "platform/properties.h"

#include <sys/system_properties.h>

#include <cstring>

namespace risk::platform {
namespace {

struct Reading {
  std::string* name;
  std::string* value;
};

}  // namespace

const PropertyInfo* findProperty(const char* name) {
  return reinterpret_cast<const PropertyInfo*>(__system_property_find(name));
}

bool hasReadCallback() {
  if (__builtin_available(android 26, *)) return true;
  return false;
}

void readPropertyCallback(const PropertyInfo* info, PropertyCallback callback, void* cookie) {
  if (info == nullptr) return;
  if (__builtin_available(android 26, *)) {
    __system_property_read_callback(reinterpret_cast<const prop_info*>(info), callback, cookie);
  }
}

int readProperty(const PropertyInfo* info, std::string& name, std::string& value) {
  char nameBuffer[PROP_NAME_MAX] = {};
  char valueBuffer[PROP_VALUE_MAX] = {};
  const int length = __system_property_read(reinterpret_cast<const prop_info*>(info), nameBuffer, valueBuffer);
  name = nameBuffer;
  value = valueBuffer;
  return length;
}

bool waitProperty(const PropertyInfo* info, uint32_t oldSerial, uint32_t* newSerial,
                  const timespec* timeout) {
  if (__builtin_available(android 26, *)) {
    return __system_property_wait(reinterpret_cast<const prop_info*>(info), oldSerial, newSerial, timeout);
  }
  return false;
}

int getProperty(const char* name, char value[kPropertyValueMax]) {
  return __system_property_get(name, value);
}

}  // namespace risk::platform
