#pragma once
// The emulator checks: the signs of each emulator family (emulator_checks.cpp) and how the signs
// found on a device decide a family (emulator_families.cpp). A family reports type 3 with its
// code from emulatorFamilyNames().
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checks/material_lines.h"

namespace risk {

enum class SignSource : uint8_t {
  Path,      // a file, directory or device node exists
  Property,  // a system property is set, or has a value
  Module,    // a loaded kernel module (/proc/modules)
  Driver,    // a registered tty driver (/proc/tty/drivers)
};

// How much a sign says. No single weak sign decides a family: a family needs a decisive sign,
// or two weaker ones of which at least one is not a hypervisor's.
enum class SignWeight : uint8_t {
  Decisive,    // shipped by that product alone
  Supporting,  // also seen on odd real devices or custom builds
  Hypervisor,  // any guest of that hypervisor has it, Android or not
  RulesOut,    // a device that shows it is none of that family, whatever else it shows
};

// The family that a binary translator's signs feed (an x86 machine running ARM code: desktop
// emulators, Android-x86 builds). Resting on those weak signs alone, it is not reported beside a
// family that is decided, which the event list already counts as an emulator.
constexpr uint32_t kTranslatingDesktopFamily = 23;

// One sign of the material, as emulator_checks.cpp writes it.
struct EmulatorSign {
  uint32_t code;
  SignWeight weight;
  SignSource source;
  std::string_view subject;  // path, property name, module or driver name
  std::string_view value;    // the property's value, when one is asked for
  bool valueGiven;
  bool prefix;  // the value (property) or name (module, driver) only starts so
  bool suffix;  // the value (property) only ends so
};

// The material as MaterialLines text, and one of its entries read as a sign (false when the
// entry is not of the sign form).
const char* emulatorSignText();
bool parseEmulatorSign(uint32_t code, std::string_view entry, EmulatorSign& sign);

// A family decided by its signs: the code and a text naming the family and what matched.
using EmulatorFamily = MaterialFinding;

// Adds up the signs seen on a device, family by family.
class FamilyDecision {
 public:
  // `seen` tells what was seen ("ro.hardware=nox", "/system/bin/nox-prop").
  void add(uint32_t code, SignWeight weight, std::string_view seen);
  // The families the signs decide, in code order.
  std::vector<EmulatorFamily> families() const;

 private:
  static constexpr uint32_t kCodeLimit = 32;  // family codes are below it
  struct Tally {
    int weight = 0;
    bool androidSign = false;
    bool decisive = false;
    bool ruledOut = false;
    std::string seen;
  };
  Tally tallies_[kCodeLimit];
};

// The families the device as it stands shows.
std::vector<EmulatorFamily> findEmulatorFamilies();

}  // namespace risk
