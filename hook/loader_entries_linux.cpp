// glibc: only dlclose is replaced in its callers. glibc's dlopen takes the address it returns to
// as its caller, whose RUNPATH, $ORIGIN and namespace decide what a name means: a replacement in
// the caller's slot would make this layer the caller, and a plug-in opening its sibling by a bare
// name would fail. New libraries are noticed instead at the monitor's later passes
// (noticeLoadedLibraries, and before each dlclose), which the loader's counters make cheap.
#if !defined(__ANDROID__)
#include "hook/library_monitor.h"
#include "hook/loader_entries.h"

namespace risk::hook {

size_t loaderEntries(const LoaderEntry** entries) {
  static const LoaderEntry kEntries[] = {
      {"dlclose", reinterpret_cast<void*>(&monitoredDlclose)},
  };
  *entries = kEntries;
  return sizeof kEntries / sizeof kEntries[0];
}

bool loadsSeenAtOnce() { return false; }

}  // namespace risk::hook
#endif
