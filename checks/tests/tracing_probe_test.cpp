#include "checks/tracing_probe.h"

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace risk {
namespace {

using Child = TracingObservation::Child;

TEST(TracingProbe, JudgesWhatTheParentSaw) {
  struct Case {
    TracingObservation seen;
    TracingVerdict verdict;
  } cases[] = {
      {{Child::Stopped, 0, true, true}, TracingVerdict::Normal},
      {{Child::Stopped, 0, false, false}, TracingVerdict::Abnormal},
      {{Child::Stopped, 0, true, false}, TracingVerdict::Abnormal},
      {{Child::ExitedWithCode, kTraceGrantedTwice, false, false}, TracingVerdict::Abnormal},
      {{Child::ExitedWithCode, kTraceStopIgnored, false, false}, TracingVerdict::Abnormal},
      {{Child::ExitedWithCode, kTraceRefused, false, false}, TracingVerdict::Unavailable},
      {{Child::ExitedWithCode, 1, false, false}, TracingVerdict::Unavailable},
      {{Child::Vanished, 0, false, false}, TracingVerdict::Unavailable},
      {{Child::TimedOut, 0, false, false}, TracingVerdict::Unavailable},
  };
  for (const Case& c : cases) {
    const TracingProbeResult result = judgeTracingProbe(c.seen);
    EXPECT_EQ(result.verdict, c.verdict) << static_cast<int>(c.seen.child) << " " << c.seen.exitCode;
    EXPECT_EQ(result.finding != nullptr, c.verdict == TracingVerdict::Abnormal);
  }
}

// This machine's kernel traces soundly (an emulator that does not offer tracing refuses it).
TEST(TracingProbe, FindsThisKernelSound) {
  const TracingProbeResult result = probeTracingFacility();
  EXPECT_NE(result.verdict, TracingVerdict::Abnormal) << result.finding;
#if defined(__x86_64__)
  EXPECT_EQ(result.verdict, TracingVerdict::Normal);
#endif
}

// Makes every ptrace call of this process and its children return `-errorNumber` without
// reaching the kernel: 0 is a tracing facility that grants everything and does nothing.
bool answerPtraceWith(int errorNumber) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ptrace, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(errorNumber) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A replaced facility, made real with a system-call filter in a child of the test: one that
// grants every request is abnormal, one that refuses them is only unavailable.
TEST(TracingProbe, TellsAFacilityThatGrantsEverythingFromOneThatRefuses) {
  struct Case {
    int answer;
    TracingVerdict verdict;
  } cases[] = {{0, TracingVerdict::Abnormal}, {EPERM, TracingVerdict::Unavailable}};
  for (const Case& c : cases) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (!answerPtraceWith(c.answer)) ::_exit(100);
      ::_exit(static_cast<int>(probeTracingFacility().verdict));
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "system-call filters are not available here";
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(c.verdict)) << c.answer;
  }
}

}  // namespace
}  // namespace risk
