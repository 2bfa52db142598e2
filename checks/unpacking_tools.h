#pragma once
// Material of the unpacking tools (type 6, codes 2 to 4): what each leaves in the application's
// data directory or brings into its runtime.
#include <cstddef>
#include <cstdint>

namespace risk {

struct UnpackingTrace {
  enum class Kind { DataEntry, JavaClass } kind;
  uint32_t code;
  const char* text;  // an entry name in the data directory, or a class name ("a.b.C")
};

struct UnpackingTraces {
  const UnpackingTrace* entries;
  size_t count;
};

UnpackingTraces unpackingTraces();

}  // namespace risk
