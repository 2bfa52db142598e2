#pragma once
// The loader calls whose callers the library monitor replaces, and its replacements of them.
#include <cstddef>

namespace risk::hook {

struct LoaderEntry {
  const char* symbol;
  void* replacement;
};

// The entry points to replace on this system; none where the monitor cannot work.
size_t loaderEntries(const LoaderEntry** entries);

// The replacements: each calls the function it replaced and, when it succeeded, runs a pass.
void* monitoredDlopen(const char* path, int flags);
void* monitoredAndroidDlopenExt(const char* path, int flags, const void* extinfo);
void* monitoredLoaderDlopen(const char* path, int flags, const void* caller);
void* monitoredLoaderAndroidDlopenExt(const char* path, int flags, const void* extinfo,
                                      const void* caller);
int monitoredDlclose(void* handle);

}  // namespace risk::hook
