#include "checks/environment_checks.h"

#include <mutex>

#include "checks/check_steps.h"
#include "checks/check_threads.h"
#include "checks/fork_handlers.h"
#include "platform/check_switch.h"
#include "platform/log.h"

namespace risk {
namespace {

// Steps 1, 3, 6 and 9 on the calling thread, the others each on a thread of its own, started
// in this order by the launcher once the calling thread's steps have run.
void runStartSequence() {
  CheckThreadLauncher threads;
  installInjectionWatch();
  threads.start(&runRootChecks, CheckThreadKind::OnePass);
  runLibraryAndClassScan();
  threads.start(&runEmulatorChecks, CheckThreadKind::OnePass);
  threads.start(&runIdentityChecks, CheckThreadKind::OnePass);
  checkPackageHeader();
  threads.start(&runDebuggerWatch, CheckThreadKind::Watch, kDebuggerWatchThreadName);
  threads.start(&runMemoryWatch, CheckThreadKind::Watch, kMemoryWatchThreadName);
  checkPackageRemovability();
  threads.start(&runContainerChecks, CheckThreadKind::OnePass);
  threads.launchAll();
}

}  // namespace

void startEnvironmentChecks() {
  static std::once_flag once;
  std::call_once(once, [] {
    prepareChecksForForks();
    beginFirstPass();
    if (platform::environmentChecksSwitchedOff()) {
      LOGW("environment checks switched off");
    } else {
      runStartSequence();
    }
    endStartSequence();
  });
}

}  // namespace risk
