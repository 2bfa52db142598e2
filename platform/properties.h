#pragma once
// System properties. On Android the platform's property area; elsewhere a file of
// name=value lines named by the environment variable RISK_SYSTEM_PROPERTIES (no variable or
// no file: no properties). A change of that file is a change of the properties.
#include <cstdint>
#include <ctime>
#include <string>

namespace risk::platform {

constexpr size_t kPropertyValueMax = 92;  // value buffer size, terminator included

struct PropertyInfo;  // opaque, stable for the life of the process

// The property of that name, or null.
const PropertyInfo* findProperty(const char* name);

// True when the platform offers the read callback (Android 8.0 and later).
bool hasReadCallback();

using PropertyCallback = void (*)(void* cookie, const char* name, const char* value, uint32_t serial);

// Whether a serial shows writes since the property was added (bionic's layout: the value's length
// in the top byte, bit 16 for a long read-only value, and a counter that moves on by two with
// each write, its bit 0 set while one is under way). Read-only properties are added once at boot
// and never written: a counter there means the area was rewritten behind the property service.
constexpr bool writtenSinceAdded(uint32_t serial) { return (serial & 0x00feffffu) != 0; }

// Reports the current name, value and serial of the property to `callback`.
// Does nothing when hasReadCallback() is false.
void readPropertyCallback(const PropertyInfo* info, PropertyCallback callback, void* cookie);

// The older read: copies name and value (each cut to kPropertyValueMax - 1 bytes); returns the
// value length.
int readProperty(const PropertyInfo* info, std::string& name, std::string& value);

// Waits until the serial of the property (or of any property when `info` is null) differs from
// `oldSerial`, or the timeout passes (null: no limit). Returns true with the new serial on change.
bool waitProperty(const PropertyInfo* info, uint32_t oldSerial, uint32_t* newSerial,
                  const timespec* timeout);

// The __system_property_get form: writes the value (at most kPropertyValueMax bytes with
// terminator) and returns its length, 0 when absent.
int getProperty(const char* name, char value[kPropertyValueMax]);

}  // namespace risk::platform
