#pragma once
// The event list's reader-writer lock. Taking it may fail (the caller logs and skips its
// work); releasing follows releaseWithRetry.
#include <pthread.h>

namespace risk {

class EventListLock {
 public:
  EventListLock() = default;
  ~EventListLock() { pthread_rwlock_destroy(&lock_); }
  EventListLock(const EventListLock&) = delete;
  EventListLock& operator=(const EventListLock&) = delete;

  bool lockRead() { return pthread_rwlock_rdlock(&lock_) == 0; }
  bool lockWrite() { return pthread_rwlock_wrlock(&lock_) == 0; }
  void release();

 private:
  pthread_rwlock_t lock_ = PTHREAD_RWLOCK_INITIALIZER;
};

// Holds the lock for a scope when taking it succeeded.
class EventListGuard {
 public:
  enum Mode { Read, Write };
  EventListGuard(EventListLock& lock, Mode mode)
      : lock_(lock), held_(mode == Read ? lock.lockRead() : lock.lockWrite()) {}
  ~EventListGuard() {
    if (held_) lock_.release();
  }
  EventListGuard(const EventListGuard&) = delete;
  EventListGuard& operator=(const EventListGuard&) = delete;

  bool held() const { return held_; }

 private:
  EventListLock& lock_;
  bool held_;
};

}  // namespace risk
