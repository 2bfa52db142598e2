#include "events/event_list_lock.h"

#include <unistd.h>

#include "events/release_retry.h"

namespace risk {
namespace {

int unlockRwLock(void* lock) { return static_cast<RwLock*>(lock)->unlock(); }
void sleepMicroseconds(uint32_t microseconds) { usleep(microseconds); }

}  // namespace

void releaseEventListLock(RwLock& lock) { releaseWithRetry(&unlockRwLock, &lock, &sleepMicroseconds); }

}  // namespace risk
