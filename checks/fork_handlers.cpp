#include "checks/fork_handlers.h"

#include <pthread.h>

#include <mutex>

#include "checks/check_steps.h"
#include "checks/injection_watch.h"

namespace risk {
namespace {

void inForkedChild() {
  disarmInjectionWatch();
  closeInstanceSocketInForkedChild();
}

}  // namespace

void prepareChecksForForks() {
  static std::once_flag once;
  std::call_once(once, [] { ::pthread_atfork(nullptr, nullptr, &inForkedChild); });
}

}  // namespace risk
