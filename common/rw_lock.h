#pragma once
// A POSIX reader-writer lock with scoped guards.
#include <pthread.h>

#include <cerrno>
#include <cstdio>

namespace risk {

class RwLock {
 public:
  RwLock() {
    if (int error = pthread_rwlock_init(&lock_, nullptr); error != 0) {
      errno = error;
      std::perror("pthread_rwlock_init");
    }
  }
  ~RwLock() { pthread_rwlock_destroy(&lock_); }
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  pthread_rwlock_t* native() { return &lock_; }

 private:
  pthread_rwlock_t lock_;
};

class ReadGuard {
 public:
  explicit ReadGuard(RwLock& lock) : lock_(lock), held_(pthread_rwlock_rdlock(lock.native()) == 0) {}
  ~ReadGuard() {
    if (held_) pthread_rwlock_unlock(lock_.native());
  }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;
  bool held() const { return held_; }

 private:
  RwLock& lock_;
  bool held_;
};

class WriteGuard {
 public:
  explicit WriteGuard(RwLock& lock) : lock_(lock), held_(pthread_rwlock_wrlock(lock.native()) == 0) {}
  ~WriteGuard() {
    if (held_) pthread_rwlock_unlock(lock_.native());
  }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;
  bool held() const { return held_; }

 private:
  RwLock& lock_;
  bool held_;
};

}  // namespace risk
