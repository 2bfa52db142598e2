#pragma once
// The check threads: default attributes, detached, never joined. The one-pass threads are
// counted, so that tests can wait for the first pass of every check to end.
#include <chrono>
#include <memory>

#include "common/thread_names.h"

namespace risk {

enum class CheckThreadKind { OnePass, Watch };

// Starts `body` on a new thread, named `name` when given (the lasting threads, from
// common/thread_names.h); false, silently, when it cannot be started.
bool startCheckThread(void (*body)(), CheckThreadKind kind, const char* name = nullptr);

// Starts the start sequence's threads, in the order given, from one launcher thread of its own,
// so that the creating thread pays one thread start instead of one per check (a check's thread
// may so start after a later step has run on the creating thread). Each check still gets a new
// thread with default attributes. When the launcher cannot start, the starts are made on the
// calling thread, as startCheckThread does.
class CheckThreadLauncher {
 public:
  struct Queue;

  CheckThreadLauncher();
  // No more starts: the launcher ends once it has made those queued.
  ~CheckThreadLauncher();
  CheckThreadLauncher(const CheckThreadLauncher&) = delete;
  CheckThreadLauncher& operator=(const CheckThreadLauncher&) = delete;

  void start(void (*body)(), CheckThreadKind kind, const char* name = nullptr);

 private:
  std::shared_ptr<Queue> queue_;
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
