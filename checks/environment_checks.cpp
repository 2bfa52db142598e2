#include "checks/environment_checks.h"

#include <mutex>

#include "checks/check_steps.h"
#include "checks/check_threads.h"

namespace risk {

void startEnvironmentChecks() {
  static std::once_flag once;
  std::call_once(once, [] {
    beginFirstPass();
    installInjectionWatch();
    startCheckThread(&runRootChecks, CheckThreadKind::OnePass);
    runLibraryAndClassScan();
    startCheckThread(&runEmulatorChecks, CheckThreadKind::OnePass);
    startCheckThread(&runIdentityChecks, CheckThreadKind::OnePass);
    checkPackageHeader();
    startCheckThread(&runDebuggerWatch, CheckThreadKind::Watch);
    startCheckThread(&runMemoryWatch, CheckThreadKind::Watch);
    checkPackageRemovability();
    startCheckThread(&runContainerChecks, CheckThreadKind::OnePass);
    endStartSequence();
  });
}

}  // namespace risk
