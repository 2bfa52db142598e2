// The child is made with the raw clone call, so no fork handler of the C library, the runtime or
// a sanitizer runs in it; it then makes only direct system calls until it exits.
#include "checks/tracing_probe.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/syscall.h"

namespace risk {
namespace {

// A word the parent reads in the child's copy of this library.
const long kProbeWord = 0x5a17c0de2b9e4d61L;

constexpr auto kChildLimit = std::chrono::seconds(2);
constexpr auto kPollInterval = std::chrono::milliseconds(1);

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

// wait4 for the child; the raw result (the pid, 0, or -errno).
long waitForChild(long child, int& status, int options) {
  return sys::rawSyscall(SYS_wait4, child, reinterpret_cast<long>(&status), options | __WALL, 0, 0, 0);
}

TracingObservation observeChild(long child, bool& reaped) {
  TracingObservation seen{TracingObservation::Child::TimedOut, 0, false, false};
  const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
  for (;;) {
    int status = 0;
    const long result = waitForChild(child, status, WNOHANG | WUNTRACED);
    if (result == -EINTR) continue;
    if (result < 0) {  // reaped elsewhere
      reaped = true;
      seen.child = TracingObservation::Child::Vanished;
      return seen;
    }
    if (result == child && WIFSTOPPED(status)) {
      long word = 0;
      seen.child = TracingObservation::Child::Stopped;
      seen.peekSucceeded = sys::ptrace(PTRACE_PEEKDATA, static_cast<pid_t>(child),
                                       const_cast<long*>(&kProbeWord), &word) == 0;
      seen.peekMatched = seen.peekSucceeded && word == kProbeWord;
      return seen;
    }
    if (result == child) {
      reaped = true;
      seen.child = WIFEXITED(status) ? TracingObservation::Child::ExitedWithCode : TracingObservation::Child::Vanished;
      seen.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
      return seen;
    }
    if (std::chrono::steady_clock::now() >= deadline) return seen;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Kills the child and reaps it, waiting a bounded time (a child stuck in the kernel stays a
// zombie rather than holding this thread).
void killAndReap(long child) {
  sys::rawSyscall(SYS_kill, child, SIGKILL, 0, 0, 0, 0);
  const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
  for (;;) {
    int status = 0;
    const long result = waitForChild(child, status, WNOHANG);
    if (result == -EINTR) continue;
    if (result != 0 || std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(kPollInterval);
  }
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
  if (!reaped) killAndReap(child);
  return judgeTracingProbe(seen);
}

}  // namespace risk
