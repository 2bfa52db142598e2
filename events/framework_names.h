#pragma once
// Short names of the hooking frameworks (type 5 codes) and unpacking tools (type 6 codes 2
// to 4) that the event list collects into its framework names.
#include <cstddef>
#include <cstdint>

namespace risk {

struct ShortName {
  uint32_t type;
  uint32_t code;
  const char* name;
};

// Null for a code without a short name.
const char* frameworkShortName(uint32_t type, uint32_t code);

// The whole table, for tools that list it.
const ShortName* frameworkShortNames(size_t* count);

}  // namespace risk
