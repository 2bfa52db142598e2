#include "hook/library_monitor.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <vector>

#include "hook/elf_image.h"
#include "hook/fork_guard.h"
#include "hook/hooks_disabled.h"
#include "hook/library_monitor_pass.h"
#include "hook/library_table.h"
#include "hook/loader_entries.h"
#include "hook/replacement_registry.h"
#include "platform/log.h"

namespace risk::hook {
namespace {

// More code segments than this are found by the loader walk of inLibraryCode.
constexpr size_t kCodeRangesPerLibrary = 2;

struct KnownLibrary {
  uintptr_t bias;
  uint64_t pathHash;  // with the bias, tells a library from another loaded at the same address
  uint64_t id;        // one per load: a library loaded again is another one
  uint64_t seenInPass;
  AddressRange code[kCodeRangesPerLibrary];
};

// What the passes share; each pass holds `passMutex`, which it takes inside the loader's lock
// (dl_iterate_phdr), the one order in which the two are ever held.
struct MonitorState {
  std::mutex passMutex;
  std::vector<KnownLibrary> known;  // sorted by bias
  uint64_t nextId = 1;
  uint64_t passes = 0;
  bool countersKnown = false;
  unsigned long long adds = 0;
  unsigned long long subs = 0;
};

// Never destroyed: loader calls may run until the process ends.
MonitorState& state() {
  static MonitorState* const instance = new MonitorState;
  return *instance;
}

struct Observer {
  LoadObserver callback;
  void* context;
};

constexpr int kMaxObservers = 8;
Observer observers[kMaxObservers];
std::atomic<int> observerCount{0};

struct Pass {
  Pass(int first, int end, PatchCounts& patchCounts)
      : freshFirst(first), freshEnd(end), counts(patchCounts), lock(state().passMutex, std::defer_lock) {}

  int freshFirst;  // replacements [freshFirst, freshEnd) are new: every known library gets them
  int freshEnd;
  PatchCounts& counts;
  std::unique_lock<std::mutex> lock;  // taken at the first library, inside the loader's lock
  bool unchanged = false;
  bool aborted = false;  // out of memory: the tables stay as they were
  bool countersKnown = false;
  unsigned long long adds = 0;
  unsigned long long subs = 0;
  std::vector<KnownLibrary> newcomers;
  std::vector<LoadedLibrary> added;
  std::vector<registry::LibraryJob> jobs;
};

bool isLayerImage(const ElfImage& image) {
  return image.span.contains(reinterpret_cast<uintptr_t>(&isLayerImage));
}

uint64_t hashOf(const char* path) {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (; *path != '\0'; ++path)
    hash = (hash ^ static_cast<unsigned char>(*path)) * 0x100000001b3ull;
  return hash;
}

bool byBias(const KnownLibrary& library, uintptr_t bias) { return library.bias < bias; }

KnownLibrary* findKnown(std::vector<KnownLibrary>& known, uintptr_t bias, uint64_t pathHash) {
  auto it = std::lower_bound(known.begin(), known.end(), bias, &byBias);
  for (; it != known.end() && it->bias == bias; ++it) {
    if (it->pathHash == pathHash) return &*it;
  }
  return nullptr;
}

// The loader's counts of loads and unloads (glibc, Android 11 and later) show a pass after a
// loader call that changed nothing, such as a dlopen of a loaded library, can stop at once.
void readCounters(Pass& pass, const dl_phdr_info& info, size_t size) {
  if (size < offsetof(dl_phdr_info, dlpi_subs) + sizeof info.dlpi_subs) return;
  pass.countersKnown = true;
  pass.adds = info.dlpi_adds;
  pass.subs = info.dlpi_subs;
}

bool nothingChanged(const Pass& pass, const MonitorState& s) {
  return pass.freshFirst >= pass.freshEnd && pass.countersKnown && s.countersKnown && pass.adds == s.adds &&
         pass.subs == s.subs;
}

// A known library gets only the replacements installed now; a new one gets every replacement.
void visit(Pass& pass, MonitorState& s, const dl_phdr_info& info) {
  ElfImage image;
  if (!readSegments(info, image)) return;
  const bool patchable = !isLayerImage(image) && !hooksDisabled();
  const uint64_t pathHash = hashOf(image.path);
  if (KnownLibrary* known = findKnown(s.known, image.bias, pathHash)) {
    known->seenInPass = s.passes;
    if (patchable && pass.freshFirst < pass.freshEnd) {
      pass.jobs.push_back({image, known->id, pass.freshFirst, pass.freshEnd});
    }
    return;
  }
  KnownLibrary library{image.bias, pathHash, s.nextId++, s.passes, {}};
  codeRanges(image, library.code, kCodeRangesPerLibrary);
  table::forgetOverlapping(image.span);
  if (patchable) pass.jobs.push_back({image, library.id, 0, registry::count()});
  pass.newcomers.push_back(library);
  pass.added.push_back({image.path, image.bias});
}

int visitLibrary(dl_phdr_info* info, size_t, void* data) noexcept {
  auto& pass = *static_cast<Pass*>(data);
  try {
    visit(pass, state(), *info);
    return 0;
  } catch (...) {
    pass.aborted = true;
    return 1;
  }
}

// The walk's first call does the whole pass: inside the loader's lock, which a second walk takes
// again (it is recursive in glibc and bionic alike), every library is listed first so that the
// tables of all of them are read together. Nothing may unwind through the loader: a pass that
// runs out of memory stops, and the next one sees its libraries as new again.
int startPass(dl_phdr_info* info, size_t size, void* data) noexcept {
  auto& pass = *static_cast<Pass*>(data);
  MonitorState& s = state();
  try {
    pass.lock.lock();
    ++s.passes;
    readCounters(pass, *info, size);
    if (nothingChanged(pass, s)) {
      pass.unchanged = true;
      return 1;
    }
    ::dl_iterate_phdr(&visitLibrary, &pass);
    if (!pass.aborted) registry::apply(pass.jobs, pass.counts);
  } catch (...) {
    pass.aborted = true;
  }
  return 1;
}

// Under the pass lock, after the walk: libraries that are gone leave the tables, new ones join
// them. A walk that met only known libraries changes nothing.
void settle(Pass& pass, MonitorState& s) {
  s.countersKnown = pass.countersKnown;
  s.adds = pass.adds;
  s.subs = pass.subs;
  const size_t before = s.known.size();
  size_t kept = 0;
  for (const KnownLibrary& library : s.known) {
    if (library.seenInPass == s.passes) {
      s.known[kept++] = library;
    } else {
      table::forgetLibrary(library.id);
    }
  }
  s.known.resize(kept);
  if (kept == before && pass.newcomers.empty()) return;
  for (const KnownLibrary& library : pass.newcomers) {
    s.known.insert(std::lower_bound(s.known.begin(), s.known.end(), library.bias, &byBias),
                   library);
  }
  // In bias order, and each library's segments in address order: the ranges come sorted.
  std::vector<AddressRange> code;
  for (const KnownLibrary& library : s.known) {
    for (const AddressRange& range : library.code) {
      if (range.start < range.end) code.push_back(range);
    }
  }
  table::setCodeRanges(std::move(code));
}

}  // namespace

// Registers the monitor's replacements (a second call finds them registered). No lock is held
// across the loader calls (dlsym, the pass), so this may run inside a library constructor too.
Status registerLibraryMonitor(bool& registeredNow) {
  registeredNow = false;
  const LoaderEntry* entries = nullptr;
  const size_t count = loaderEntries(&entries);
  static std::atomic<bool> complained{false};
  if (count == 0) {
    if (!complained.exchange(true)) LOGE("hook: no library monitor on this system");
    return Status::Unavailable;
  }
  for (size_t i = 0; i < count; ++i) {
    int index = 0;
    bool existed = false;
    const Status status = registry::add(entries[i].symbol, entries[i].replacement, nullptr, nullptr,
                                        ::dlsym(RTLD_DEFAULT, entries[i].symbol), index, existed);
    if (status != Status::Ok) {
      if (!complained.exchange(true))
        LOGE("hook: the library monitor cannot replace %s", entries[i].symbol);
      return status;
    }
    registeredNow = registeredNow || !existed;
  }
  return Status::Ok;
}

Status startLibraryMonitor() {
  bool registeredNow = false;
  const Status status = registerLibraryMonitor(registeredNow);
  if (registeredNow) {
    PatchCounts counts;
    runPass(0, 0, counts);
  }
  return status;
}

// Set while this thread runs a pass. A loader call made inside one (by another party's
// replacement of a C library call of ours) runs no pass of its own, which would wait for itself:
// the running pass or the next one sees what it loaded.
namespace {

thread_local bool passRunning = false;

struct PassRunning {
  PassRunning() { passRunning = true; }
  ~PassRunning() { passRunning = false; }
};

}  // namespace

void runPass(int freshFirst, int freshEnd, PatchCounts& counts) {
  if (passRunning) return;
  const PassRunning running;
  Pass pass(freshFirst, freshEnd, counts);
  int notified = 0;
  {
    const ForkGuardedWalk walk;
    ::dl_iterate_phdr(&startPass, &pass);
    if (!pass.lock.owns_lock() || pass.unchanged || pass.aborted) return;
    settle(pass, state());
    notified = observerCount.load(std::memory_order_acquire);
    pass.lock.unlock();
  }
  if (pass.added.empty()) return;
  for (int i = 0; i < notified; ++i) {
    observers[i].callback(pass.added.data(), pass.added.size(), observers[i].context);
  }
}

void noteLoaderChange() noexcept {
  const int savedErrno = errno;
  try {
    PatchCounts counts;
    runPass(0, 0, counts);
  } catch (...) {
    // Out of memory: the next loader call tries again.
  }
  errno = savedErrno;
}

void noticeLoadedLibraries() {
  if (!hooksDisabled()) noteLoaderChange();
}

Status addLoadObserver(LoadObserver observer, void* context) {
  if (hooksDisabled()) return Status::Disabled;
  if (observer == nullptr) return Status::InvalidArgument;
  if (const Status started = startLibraryMonitor(); started != Status::Ok) return started;
  noteLoaderChange();  // what is loaded now has been seen: only later loads are reported
  const ForkGuardedWalk walk;  // a child must not find the pass lock held
  std::lock_guard<std::mutex> lock(state().passMutex);
  const int count = observerCount.load(std::memory_order_relaxed);
  if (count == kMaxObservers) return Status::NoRoom;
  observers[count] = {observer, context};
  observerCount.store(count + 1, std::memory_order_release);
  return Status::Ok;
}

}  // namespace risk::hook
