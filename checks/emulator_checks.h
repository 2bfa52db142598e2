#pragma once
// The emulator checks: the signs of each emulator family (emulator_checks.cpp) and how the signs
// found on a device decide a family (emulator_families.cpp). A family reports type 3 with its
// code from emulatorFamilyNames().
#include <cstdint>
#include <string>
#include <vector>

#include "checks/material_table.h"

namespace risk {

enum class SignSource : uint8_t {
  Path,      // a file, directory or device node exists
  Property,  // a system property's value
  Module,    // a loaded kernel module (/proc/modules)
  Driver,    // a registered tty driver (/proc/tty/drivers)
};

enum class SignMatch : uint8_t { Present, Equals, Prefix };

// How much a sign says. No single weak sign decides a family: a family needs a decisive sign,
// or two weaker ones of which at least one is not a hypervisor's.
enum class SignWeight : uint8_t {
  Decisive,    // shipped by that product alone
  Supporting,  // also seen on odd real devices or custom builds
  Hypervisor,  // any guest of that hypervisor has it, Android or not
};

struct EmulatorSign {
  uint32_t code;
  SignSource source;
  const char* subject;  // path, property name, module or driver name
  SignMatch match;      // Path: Present; Property: its value against `value`; Module, Driver:
                        // the names listed against `subject`
  const char* value;
  SignWeight weight;
};

MaterialTable<EmulatorSign> emulatorSigns();

// A sign found on the device, with what was seen ("ro.hardware=nox", "/system/bin/nox-prop").
struct SeenSign {
  const EmulatorSign* sign;
  std::string seen;
};

// A family decided by its signs: the code and a text naming the family and what matched.
struct EmulatorFamily {
  uint32_t code;
  std::string text;
};

// The families that the seen signs decide, in code order.
std::vector<EmulatorFamily> decideEmulatorFamilies(const std::vector<SeenSign>& seen);

// Every sign of emulatorSigns() that the device shows, in table order.
std::vector<SeenSign> findEmulatorSigns();

// The first column of each line of a /proc table (module or driver names).
std::vector<std::string> firstColumns(const char* path);

}  // namespace risk
