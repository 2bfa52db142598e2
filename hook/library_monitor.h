#pragma once
// The library monitor: the loader's entry points are replaced in their callers, so that every
// library loaded later gets the installed replacements before its loader call returns, and
// observers learn which libraries were loaded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hook/status.h"

namespace risk::hook {

struct LoadedLibrary {
  std::string path;  // as the loader names it ("" for glibc's main program)
  uintptr_t base;    // the load bias
};

// Called with the libraries that were not there at the monitor's previous look: on Android after
// every successful dlopen or android_dlopen_ext, on the loading thread; on glibc at the next pass
// (noticeLoadedLibraries, a dlclose); and at an installation, for a library loaded by a caller the
// monitor does not watch, such as the library holding this layer.
// No lock of the layer or of the loader is held; it may run on several threads at once.
using LoadObserver = void (*)(const LoadedLibrary* libraries, size_t count, void* context);

// A pass now: where the loader's loading calls are not replaced (glibc, whose dlopen takes its
// caller's address), this is how a library loaded since the last pass gets the replacements and
// reaches the observers. Cheap while the loader's counters show no change.
void noticeLoadedLibraries();
// True where the monitor replaces the loader's loading calls (Android), so that a load through
// them is seen at once; false on glibc, whose callers must reach noticeLoadedLibraries.
bool loadsSeenAtOnce();

// Reports every library loaded after this call to `observer`. Unavailable where the loader offers
// no entry point the monitor can replace (Android 7.x).
Status addLoadObserver(LoadObserver observer, void* context);

}  // namespace risk::hook
