#pragma once
// The check threads: default attributes, detached, never joined. The one-pass threads are
// counted, so that tests can wait for the first pass of every check to end.
#include <chrono>
#include <cstddef>

#include "common/thread_names.h"

namespace risk {

enum class CheckThreadKind { OnePass, Watch };

// Starts `body` on a new thread, named `name` when given (the lasting threads, from
// common/thread_names.h); false, silently, when it cannot be started.
bool startCheckThread(void (*body)(), CheckThreadKind kind, const char* name = nullptr);

struct CheckThreadStart {
  void (*body)();
  CheckThreadKind kind;
  const char* name;
};

// The start sequence's threads, started in the order given by one launcher thread of its own,
// so that the creating thread pays one thread start instead of one per check; each check still
// gets a new thread with default attributes. The launcher starts once the sequence hands them
// over (launchAll), so a check's thread starts after the sequence's later steps have run. When
// the launcher cannot start, they are started on the calling thread, as startCheckThread does.
class CheckThreadLauncher {
 public:
  static constexpr size_t kCapacity = 8;

  // Queued; the part of the first pass of a one-pass check opens now.
  void start(void (*body)(), CheckThreadKind kind, const char* name = nullptr);
  void launchAll();

 private:
  CheckThreadStart starts_[kCapacity];
  size_t count_ = 0;
};

// The start sequence holds the first pass open until it has started every thread; the first
// pass shares one mapping list (firstPassMappings()) and drops it at its end.
void beginFirstPass();
void endStartSequence();

// True once the start sequence and every one-pass thread it started have ended; that moment is
// logged as "environment checks: first pass done", followed by the checks that did not run
// (check_coverage.h).
bool firstPassDone();
bool waitForFirstPass(std::chrono::milliseconds timeout);

}  // namespace risk
