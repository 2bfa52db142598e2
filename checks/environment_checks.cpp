#include "checks/environment_checks.h"

#include <mutex>

#include "checks/check_steps.h"
#include "checks/check_threads.h"
#include "platform/check_switch.h"
#include "platform/log.h"

namespace risk {
namespace {

// Steps 1, 3, 6 and 9 on the calling thread, the others each on a thread of its own.
void runStartSequence() {
  installInjectionWatch();
  startCheckThread(&runRootChecks, CheckThreadKind::OnePass);
  runLibraryAndClassScan();
  startCheckThread(&runEmulatorChecks, CheckThreadKind::OnePass);
  startCheckThread(&runIdentityChecks, CheckThreadKind::OnePass);
  checkPackageHeader();
  startCheckThread(&runDebuggerWatch, CheckThreadKind::Watch, kDebuggerWatchThreadName);
  startCheckThread(&runMemoryWatch, CheckThreadKind::Watch, kMemoryWatchThreadName);
  checkPackageRemovability();
  startCheckThread(&runContainerChecks, CheckThreadKind::OnePass);
}

}  // namespace

void startEnvironmentChecks() {
  static std::once_flag once;
  std::call_once(once, [] {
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
