// Bionic: the C library, and libdl, whose public calls hand the caller's address to the linker.
#include "platform/system_libraries.h"

namespace risk::platform {
namespace {

constexpr const char* kNames[] = {"libc.so", "libdl.so"};

}  // namespace

LibraryNames systemFunctionLibraries() { return {kNames, sizeof kNames / sizeof kNames[0]}; }

}  // namespace risk::platform
