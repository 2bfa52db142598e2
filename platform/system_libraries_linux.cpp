// glibc 2.34 and later keep the loader's public calls (dlopen, dlsym) in the C library itself.
#include "platform/system_libraries.h"

namespace risk::platform {
namespace {

constexpr const char* kNames[] = {"libc.so.6"};

}  // namespace

LibraryNames systemFunctionLibraries() { return {kNames, sizeof kNames / sizeof kNames[0]}; }

}  // namespace risk::platform
