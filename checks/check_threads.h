#pragma once
// The check threads: default attributes, detached, never joined. The one-pass threads are
// counted, so that tests can wait for the first pass of every check to end.
#include <chrono>

#include "common/thread_names.h"

namespace risk {

enum class CheckThreadKind { OnePass, Watch };

// Starts `body` on a new thread, named `name` when given (the lasting threads, from
// common/thread_names.h); false, silently, when it cannot be started.
bool startCheckThread(void (*body)(), CheckThreadKind kind, const char* name = nullptr);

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
