// The child is made with the raw clone call, so no fork handler of the C library, the runtime or
// a sanitizer runs in it; it then makes only direct system calls until it exits.
#include "checks/tracing_probe.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>

#include "checks/check_time.h"
#include "platform/syscall.h"

namespace risk {
namespace {

// A word the parent reads in the child's copy of this library.
const long kProbeWord = 0x5a17c0de2b9e4d61L;

constexpr int64_t kChildLimitMs = 2000;

[[noreturn]] void exitChild(int code) {
  for (;;) sys::rawSyscall(SYS_exit_group, code, 0, 0, 0, 0, 0);
}

// Dies with its parent: a stopped child whose tracer has gone would stay stopped for good.
[[noreturn]] void runTracedChild(long parent) {
  sys::rawSyscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0, 0);
  if (sys::rawSyscall(SYS_getppid, 0, 0, 0, 0, 0, 0) != parent) exitChild(kTraceRefused);
  if (sys::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) exitChild(kTraceRefused);
  if (sys::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0) exitChild(kTraceGrantedTwice);
  sys::rawSyscall(SYS_kill, sys::getpid(), SIGSTOP, 0, 0, 0, 0);
  exitChild(kTraceStopIgnored);
}

// Polls wait4 for the child until it reports or the time limit passes; the raw result (the
// pid, 0 at the limit, or -errno).
long waitForChild(long child, int& status, int options) {
  const int64_t deadline = monotonicMs() + kChildLimitMs;
  for (;;) {
    const long result =
        sys::rawSyscall(SYS_wait4, child, reinterpret_cast<long>(&status), options | WNOHANG | __WALL, 0, 0, 0);
    if (result != 0 && result != -EINTR) return result;
    if (result == 0 && monotonicMs() >= deadline) return 0;
    pauseMs(1);
  }
}

TracingObservation observeChild(long child, bool& reaped) {
  TracingObservation seen{TracingObservation::Child::TimedOut, 0, false, false};
  int status = 0;
  const long result = waitForChild(child, status, WUNTRACED);
  if (result == 0) return seen;
  if (result == child && WIFSTOPPED(status)) {
    long word = 0;
    seen.child = TracingObservation::Child::Stopped;
    seen.peekSucceeded =
        sys::ptrace(PTRACE_PEEKDATA, static_cast<pid_t>(child), const_cast<long*>(&kProbeWord), &word) == 0;
    seen.peekMatched = seen.peekSucceeded && word == kProbeWord;
    return seen;
  }
  reaped = true;  // it ended, or was reaped elsewhere
  if (result == child && WIFEXITED(status)) {
    seen.child = TracingObservation::Child::ExitedWithCode;
    seen.exitCode = WEXITSTATUS(status);
  } else {
    seen.child = TracingObservation::Child::Vanished;
  }
  return seen;
}

}  // namespace

TracingProbeResult judgeTracingProbe(const TracingObservation& seen) {
  using Child = TracingObservation::Child;
  switch (seen.child) {
    case Child::ExitedWithCode:
      if (seen.exitCode == kTraceGrantedTwice) return {TracingVerdict::Abnormal, "PTRACE_TRACEME granted twice"};
      if (seen.exitCode == kTraceStopIgnored) {
        return {TracingVerdict::Abnormal, "a traced child ran on past its stop"};
      }
      return {TracingVerdict::Unavailable, nullptr};
    case Child::Stopped:
      if (!seen.peekSucceeded) return {TracingVerdict::Abnormal, "PTRACE_TRACEME granted without a tracer"};
      if (!seen.peekMatched) return {TracingVerdict::Abnormal, "PTRACE_PEEKDATA read a wrong word"};
      return {TracingVerdict::Normal, nullptr};
    case Child::Vanished:
    case Child::TimedOut:
      break;
  }
  return {TracingVerdict::Unavailable, nullptr};
}

TracingProbeResult probeTracingFacility() {
  const long parent = sys::getpid();
  const long child = sys::rawSyscall(SYS_clone, SIGCHLD, 0, 0, 0, 0, 0);
  if (child == 0) runTracedChild(parent);
  if (child < 0) return {TracingVerdict::Unavailable, nullptr};
  bool reaped = false;
  const TracingObservation seen = observeChild(child, reaped);
  if (!reaped) {
    // A child stuck in the kernel stays a zombie rather than holding this thread.
    int status = 0;
    sys::rawSyscall(SYS_kill, child, SIGKILL, 0, 0, 0, 0);
    waitForChild(child, status, 0);
  }
  return judgeTracingProbe(seen);
}

}  // namespace risk
