#pragma once
// The codes the checks report, with a short name each, defined beside each family's detection
// material. The event list collects the names of the hooking frameworks (type 5) and unpacking
// tools (type 6, codes 2 to 4) into its framework names; tools list every family's codes.
#include <cstddef>
#include <cstdint>

namespace risk {

struct ShortName {
  uint32_t type;
  uint32_t code;
  const char* name;
};

struct ShortNameTable {
  const ShortName* entries;
  size_t count;
};

// One table per family that reports codes of its own.
ShortNameTable debuggingToolNames();     // type 1, codes 12 to 15
ShortNameTable hookFrameworkNames();     // type 5
ShortNameTable unpackingToolNames();     // type 6, codes 2 to 4
ShortNameTable emulatorFamilyNames();    // type 3
ShortNameTable containerProductNames();  // type 9

// The short name of a framework or tool code, for the event list; null for any other code.
const char* frameworkShortName(uint32_t type, uint32_t code);

}  // namespace risk
