#pragma once
// The libraries that hold the C library's and the loader's public functions, by the names the
// loader knows them under, so that a function can be looked up in them rather than wherever the
// process's symbol search would find it first (a preloaded library, a sanitizer's interceptor).
#include <cstddef>

namespace risk::platform {

struct LibraryNames {
  const char* const* names;
  size_t count;
};

// In search order: the C library first.
LibraryNames systemFunctionLibraries();

}  // namespace risk::platform
