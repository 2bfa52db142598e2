#pragma once
// The event list's lock: the common reader-writer lock, whose release follows releaseWithRetry.
// A guard that could not take it logs the list's warning, and the caller skips its work.
#include "common/rw_lock.h"

namespace risk {

void releaseEventListLock(RwLock& lock);

class EventListGuard : public RwGuard {
 public:
  EventListGuard(RwLock& lock, Mode mode);
};

}  // namespace risk
