#include "events/event_list_lock.h"

#include <unistd.h>

#include "events/release_retry.h"

namespace risk {
namespace {

int unlockRwLock(void* lock) { return pthread_rwlock_unlock(static_cast<pthread_rwlock_t*>(lock)); }
void sleepMicroseconds(uint32_t microseconds) { usleep(microseconds); }

}  // namespace

void EventListLock::release() { releaseWithRetry(&unlockRwLock, &lock_, &sleepMicroseconds); }

}  // namespace risk
