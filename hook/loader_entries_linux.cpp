// glibc: the public calls are replaced in their callers. The caller glibc sees is then this
// layer, which matters only for a bare name searched along the caller's RUNPATH.
#if !defined(__ANDROID__)
#include "hook/loader_entries.h"

namespace risk::hook {

size_t loaderEntries(const LoaderEntry** entries) {
  static const LoaderEntry kEntries[] = {
      {"dlopen", reinterpret_cast<void*>(&monitoredDlopen)},
      {"dlclose", reinterpret_cast<void*>(&monitoredDlclose)},
  };
  *entries = kEntries;
  return sizeof kEntries / sizeof kEntries[0];
}

}  // namespace risk::hook
#endif
