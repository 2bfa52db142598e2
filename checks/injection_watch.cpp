// Step 1: the injection watch. Its replacements run on whatever thread starts a thread or loads a
// library; they read the armed flag without a lock (it goes from false to true, and back only
// in a forked child, whose only thread clears it), report
// through the queue, which never waits for the event list, and cost a call of pthread_create a
// flag and a table look-up while the start routine lies in a library's code (a foreign start
// reads the mapping list once per region).
#include "checks/injection_watch.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <utility>

#include "checks/check_steps.h"
#include "checks/hook_frameworks.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "hook/hooks_disabled.h"
#include "hook/import_replacement.h"
#include "hook/inline_hooks.h"
#include "hook/library_monitor.h"
#include "hook/loaded_libraries.h"
#include "hook/mappings.h"
#include "hostapi/runtime_context.h"
#include "platform/executable_machine.h"
#include "platform/library_locations.h"
#include "platform/log.h"

namespace risk {
namespace {

std::atomic<bool> armed{false};
std::atomic<bool> installed{false};

// Set while this thread reports: whatever the report does (allocate, wake the queue, or, with
// no queue, deliver to the host) never reaches the watch again.
thread_local bool reporting = false;

class ReportScope {
 public:
  ReportScope() : entered_(!reporting) { reporting = true; }
  ~ReportScope() {
    if (entered_) reporting = false;
  }
  bool entered() const { return entered_; }

 private:
  bool entered_;
};

using ThreadStart = void* (*)(void*);

// The regions judged so far: the mappings that held a start routine outside every library's code.
// A packed or JIT-heavy app starts many threads from the same memory; one judgement and at most one
// event per region keep them from pushing every other finding out of the event list (and from
// reading the mapping list for each). Past the bound no region is judged any more.
constexpr size_t kMaxJudgedRegions = 16;

class JudgedRegions {
 public:
  // True for the region holding `address` when no judged region holds it; the region, cut to
  // what no judged region holds, is remembered. The kernel merges adjacent anonymous mappings of
  // the same protection, so code mapped beside a judged region shows as part of it: that code is
  // judged apart (a growing region gives at most one judgement per start in new memory).
  bool firstIn(uintptr_t address, hook::Mapping& region) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == kMaxJudgedRegions || seenLocked(address)) return false;
    for (size_t i = 0; i < count_; ++i) {
      const auto& [start, end] = regions_[i];
      if (end <= address) region.start = std::max(region.start, end);
      if (start > address) region.end = std::min(region.end, start);
    }
    regions_[count_++] = {region.start, region.end};
    return true;
  }
  bool seen(uintptr_t address) {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_ == kMaxJudgedRegions || seenLocked(address);
  }

 private:
  bool seenLocked(uintptr_t address) const {
    for (size_t i = 0; i < count_; ++i) {
      if (address >= regions_[i].first && address < regions_[i].second) return true;
    }
    return false;
  }

  std::mutex mutex_;
  std::pair<uintptr_t, uintptr_t> regions_[kMaxJudgedRegions];
  size_t count_ = 0;
};

JudgedRegions& judgedRegions() {
  static auto* regions = new JudgedRegions();  // never destroyed: threads start until the end
  return *regions;
}

const platform::ApplicationDirectories& ownDirectories() {
  // Resolved once, at the first question: step 1 asks on the creating thread.
  static const auto* own = new platform::ApplicationDirectories(runtimeContext().packagePath,
                                                                runtimeContext().dataDirectory);
  return *own;
}

// A start routine outside every library's code: in anonymous memory, in a memfd, or in a file
// mapped without the loader. Installed code mapped from a file passes.
void checkThreadStart(ThreadStart start) {
  const auto address = reinterpret_cast<uintptr_t>(start);
  if (judgedRegions().seen(address)) return;
  hook::Mapping region;
  if (!hook::findMapping(address, region)) {
    region = hook::Mapping{};
    region.start = address;
    region.end = address + 1;
    region.path = "unknown memory";
  }
  if (!judgedRegions().firstIn(address, region)) return;
  if (!region.path.empty() && region.path[0] == '/' && platform::isInstalledCode(region.path, ownDirectories())) return;
  const ReportScope scope;
  if (!scope.entered()) return;
  const char* what = region.path.empty() ? "anonymous memory" : region.path.c_str();
  reportEventf(EVENT_HOOK, kInjectedCode, "thread started at %p, outside every library's code, in %s %p-%p",
               reinterpret_cast<void*>(start), what, reinterpret_cast<void*>(region.start),
               reinterpret_cast<void*>(region.end));
}

int watchedPthreadCreate(pthread_t* thread, const pthread_attr_t* attributes, ThreadStart start,
                         void* argument) {
  const auto original = hook::previous(&watchedPthreadCreate, __builtin_return_address(0));
  // A library loaded since the last pass gets the replacements now, where the monitor does not
  // see loads at once (glibc's dlopen is left alone).
  if (!reporting && !hook::loadsSeenAtOnce()) hook::noticeLoadedLibraries();
  if (armed.load(std::memory_order_relaxed) && !reporting && !hook::inLibraryCode(reinterpret_cast<void*>(start))) {
    checkThreadStart(start);
  }
  return original != nullptr ? original(thread, attributes, start, argument) : EAGAIN;
}

void onLibrariesLoaded(const hook::LoadedLibrary* libraries, size_t count, void*) {
  if (!armed.load(std::memory_order_relaxed)) return;
  for (size_t i = 0; i < count; ++i) {
    const char* path = libraries[i].path.c_str();
    if (!injectedLibraryPath(path)) continue;
    const ReportScope scope;
    // A framework's library by its name (an agent loaded from a memory file, say) reports its code.
    const uint32_t named = hookingLibraryCode(path);
    if (scope.entered()) {
      reportEventf(EVENT_HOOK, named != 0 ? named : kInjectedCode,
                   "library %s loaded from outside the system and the application", path);
    }
  }
}

}  // namespace

// A pass first: a library loaded before the arming but not yet seen (glibc's dlopen is left
// alone) is no injection.
void armInjectionWatch() {
  hook::noticeLoadedLibraries();
  armed.store(true, std::memory_order_relaxed);
}

void disarmInjectionWatch() { armed.store(false, std::memory_order_relaxed); }

bool injectionArmed() { return armed.load(std::memory_order_relaxed); }

bool injectionWatchInstalled() { return installed.load(std::memory_order_acquire); }

bool injectedLibraryPath(const char* path) { return !platform::isInstalledCode(path, ownDirectories()); }

void installInjectionWatch() {
  // Under a binary translator the process's code is not ours to patch: no hook at all.
  if (platform::runsTranslated()) {
    hook::disableHooks();
    LOGW("hooks stay off under binary translation");
    return;
  }
  // Unavailable, with an error in the log: the checks built on inline hooks stay off.
  hook::initInlineHooks();
  ownDirectories();
  // The replacement first: its pass is the library monitor's first one too, and the observer
  // then finds every library seen.
  const hook::Status threads =
      hook::replaceImport("pthread_create", reinterpret_cast<void*>(&watchedPthreadCreate));
  const hook::Status observer = hook::addLoadObserver(&onLibrariesLoaded, nullptr);
  if (observer != hook::Status::Ok) LOGE("injection watch: no library monitor (%d)", static_cast<int>(observer));
  if (threads != hook::Status::Ok) LOGE("injection watch: pthread_create not replaced (%d)", static_cast<int>(threads));
  installed.store(observer == hook::Status::Ok || threads == hook::Status::Ok, std::memory_order_release);
}

}  // namespace risk
