/*
 * Supplies the event list's unlock and sleep functions to releaseWithRetry and installs that
 * release in the guard. A guard that fails only logs, so callers must test held() before touching
 * the list.
 */
#include "events/event_list_lock.h"

#include <unistd.h>

#include "events/release_retry.h"
#include "platform/log.h"

namespace risk {
namespace {

int unlockRwLock(void* lock) { return static_cast<RwLock*>(lock)->unlock(); }
void sleepMicroseconds(uint32_t microseconds) { usleep(microseconds); }

}  // namespace

void releaseEventListLock(RwLock& lock) { releaseWithRetry(&unlockRwLock, &lock, &sleepMicroseconds); }

EventListGuard::EventListGuard(RwLock& lock, Mode mode) : RwGuard(lock, mode, &releaseEventListLock) {
  if (held()) return;
  if (mode == Write) {
    LOGW("event list fail to wrlock");  // fixed text
  } else {
    LOGW("event list fail to rdlock");  // fixed text
  }
}

}  // namespace risk
