#pragma once
// The event list's lock: the common reader-writer lock, whose release follows releaseWithRetry.
#include "common/rw_lock.h"

namespace risk {

void releaseEventListLock(RwLock& lock);

class EventListGuard : public RwGuard {
 public:
  EventListGuard(RwLock& lock, Mode mode) : RwGuard(lock, mode, &releaseEventListLock) {}
};

}  // namespace risk
