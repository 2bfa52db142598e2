#pragma once
// The one reader-writer lock (POSIX, default attributes) and its scoped guard. Taking it may
// fail: the guard then holds nothing and says so.
#include <pthread.h>

namespace risk {

class RwLock {
 public:
  RwLock() = default;
  ~RwLock() { pthread_rwlock_destroy(&lock_); }
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  bool lockRead() { return pthread_rwlock_rdlock(&lock_) == 0; }
  bool lockWrite() { return pthread_rwlock_wrlock(&lock_) == 0; }
  // 0 on success, else the error number.
  int unlock() { return pthread_rwlock_unlock(&lock_); }
  // In a child process just forked, when the lock was held across the fork: free again. The
  // lock names its writer by a thread id that the child's thread does not have.
  void resetInForkedChild() {
    const pthread_rwlock_t fresh = PTHREAD_RWLOCK_INITIALIZER;
    lock_ = fresh;
  }

 private:
  pthread_rwlock_t lock_ = PTHREAD_RWLOCK_INITIALIZER;
};

// Holds the lock for a scope when taking it succeeded. A user with a release rule of its own
// (retrying, say) passes it.
class RwGuard {
 public:
  enum Mode { Read, Write };
  using Release = void (*)(RwLock& lock);

  RwGuard(RwLock& lock, Mode mode, Release release = &releaseOnce)
      : lock_(lock), release_(release), held_(mode == Read ? lock.lockRead() : lock.lockWrite()) {}
  ~RwGuard() {
    if (held_) release_(lock_);
  }
  RwGuard(const RwGuard&) = delete;
  RwGuard& operator=(const RwGuard&) = delete;

  bool held() const { return held_; }

 private:
  static void releaseOnce(RwLock& lock) { lock.unlock(); }

  RwLock& lock_;
  Release release_;
  bool held_;
};

}  // namespace risk
