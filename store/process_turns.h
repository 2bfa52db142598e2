#pragma once
// What the processes of one app that share a data directory use to take turns with the store
// and to learn of one another's writes: one small file in the data directory, locked with
// flock(2) around each load-change-save and mapped for a write generation that every write of
// every process bumps. Used under the store's own lock.
#include <atomic>
#include <cstdint>
#include <string>

#include "common/unique_fd.h"

namespace risk {

class ProcessTurns {
 public:
  // The file's name in the data directory.
  static constexpr const char* kFileName = ".store.lock";

  ProcessTurns() = default;
  ~ProcessTurns();
  ProcessTurns(const ProcessTurns&) = delete;
  ProcessTurns& operator=(const ProcessTurns&) = delete;

  // Opens (creating) the file in `directory` on the first call with a directory; later calls
  // change nothing. Until then, or when it cannot be opened, turns are this process's alone and
  // the generation counts its own writes.
  void attach(const std::string& directory);
  bool attachTried() const { return attachTried_; }

  // Changes with every write of any process: one atomic load.
  uint64_t generation() const { return counter_->load(std::memory_order_acquire); }

  // Holds the file's lock while it lives: shared for reading, exclusive for writing.
  class Turn {
   public:
    Turn(const ProcessTurns& turns, bool exclusive);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    int fd_;
  };

  // In an exclusive turn, for the write it makes: tells every process of it; the new generation.
  uint64_t bump() { return counter_->fetch_add(1, std::memory_order_acq_rel) + 1; }

 private:
  bool attachTried_ = false;
  UniqueFd fd_;
  void* mapping_ = nullptr;
  std::atomic<uint64_t> ownWrites_{0};
  std::atomic<uint64_t>* counter_ = &ownWrites_;
};

}  // namespace risk
