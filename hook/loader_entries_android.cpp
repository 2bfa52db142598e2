// Android: the linker picks a library's namespace from the caller of the loading call, so the
// replacement must not become that caller.
// - 8.0 and later: libdl's dlopen, android_dlopen_ext and dlclose pass their caller to the
//   linker's __loader_* calls, which are replaced in libdl: the caller travels on untouched.
// - 5.x and 6.0 have no namespaces: the public calls are replaced in their callers.
// - 7.x has namespaces but no such calls; replacing the public ones would load every library as
//   if this layer had asked, so the monitor stays off there.
#if defined(__ANDROID__)
#include <cstdlib>

#include "hook/library_monitor.h"
#include "hook/loader_entries.h"
#include "platform/properties.h"

namespace risk::hook {
namespace {

int systemApiLevel() {
  char value[platform::kPropertyValueMax] = {};
  platform::getProperty("ro.build.version.sdk", value);
  return std::atoi(value);
}

}  // namespace

size_t loaderEntries(const LoaderEntry** entries) {
  static const LoaderEntry kLinkerEntries[] = {
      {"__loader_dlopen", reinterpret_cast<void*>(&monitoredLoaderDlopen)},
      {"__loader_android_dlopen_ext", reinterpret_cast<void*>(&monitoredLoaderAndroidDlopenExt)},
      {"__loader_dlclose", reinterpret_cast<void*>(&monitoredDlclose)},
  };
  static const LoaderEntry kPublicEntries[] = {
      {"dlopen", reinterpret_cast<void*>(&monitoredDlopen)},
      {"android_dlopen_ext", reinterpret_cast<void*>(&monitoredAndroidDlopenExt)},
      {"dlclose", reinterpret_cast<void*>(&monitoredDlclose)},
  };
  const int level = systemApiLevel();
  if (level >= 26) {
    *entries = kLinkerEntries;
    return sizeof kLinkerEntries / sizeof kLinkerEntries[0];
  }
  if (level > 0 && level <= 23) {
    *entries = kPublicEntries;
    return sizeof kPublicEntries / sizeof kPublicEntries[0];
  }
  *entries = nullptr;
  return 0;
}

// Android 7.x has no entry point to replace: its loads wait for the next pass, as glibc's do.
bool loadsSeenAtOnce() {
  const LoaderEntry* entries = nullptr;
  return loaderEntries(&entries) > 0;
}

}  // namespace risk::hook
#endif
