// Step 1: the injection watch. Its replacements run on whatever thread starts a thread or loads a
// library; they read the armed flag without a lock (it only goes from false to true), report
// through the queue, which never waits for the event list, and cost a call of pthread_create a
// flag and a table look-up while the start routine lies in a library's code.
#include "checks/injection_watch.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>

#include "checks/check_steps.h"
#include "checks/hook_frameworks.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "hook/hooks_disabled.h"
#include "hook/import_replacement.h"
#include "hook/inline_hooks.h"
#include "hook/library_monitor.h"
#include "hook/loaded_libraries.h"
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

void reportInjectedThread(ThreadStart start) {
  const ReportScope scope;
  if (scope.entered()) {
    reportEventf(EVENT_HOOK, kInjectedCode, "thread started at %p, outside every library's code",
                 reinterpret_cast<void*>(start));
  }
}

int watchedPthreadCreate(pthread_t* thread, const pthread_attr_t* attributes, ThreadStart start,
                         void* argument) {
  const auto original = hook::previous(&watchedPthreadCreate, __builtin_return_address(0));
  // A library loaded since the last pass gets the replacements now (where dlopen is left alone).
  if (!reporting) hook::noticeLoadedLibraries();
  if (armed.load(std::memory_order_relaxed) && !hook::inLibraryCode(reinterpret_cast<void*>(start))) {
    reportInjectedThread(start);
  }
  return original != nullptr ? original(thread, attributes, start, argument) : EAGAIN;
}

void onLibrariesLoaded(const hook::LoadedLibrary* libraries, size_t count, void*) {
  if (!armed.load(std::memory_order_relaxed)) return;
  for (size_t i = 0; i < count; ++i) {
    const char* path = libraries[i].path.c_str();
    if (!injectedLibraryPath(path)) continue;
    const ReportScope scope;
    if (scope.entered()) {
      reportEventf(EVENT_HOOK, kInjectedCode, "library %s loaded from outside the system and the application",
                   path);
    }
  }
}

}  // namespace

void armInjectionWatch() { armed.store(true, std::memory_order_relaxed); }

bool injectionArmed() { return armed.load(std::memory_order_relaxed); }

bool injectionWatchInstalled() { return installed.load(std::memory_order_acquire); }

bool injectedLibraryPath(const char* path) {
  const RuntimeContext& context = runtimeContext();
  return !platform::inSystemPartition(path) &&
         !platform::inApplicationDirectories(path, context.packagePath, context.dataDirectory);
}

void installInjectionWatch() {
  // Under a binary translator the process's code is not ours to patch: no hook at all.
  if (platform::runsTranslated()) {
    hook::disableHooks();
    LOGW("hooks stay off under binary translation");
    return;
  }
  // Unavailable, with an error in the log: the checks built on inline hooks stay off.
  hook::initInlineHooks();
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
