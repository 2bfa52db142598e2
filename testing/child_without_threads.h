#pragma once
// Runs a check in a child process that may start no thread, so that tests can reach the paths
// where a thread cannot be created.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace risk::testing {

// Forks; the child drops to an unprivileged user with RLIMIT_NPROC 0 (needs root) and exits
// with 0 when `check()` holds, 1 when not, 2 when it could not drop privileges. Returns that
// exit status, or -1 when the child did not exit normally.
template <typename Check>
int runInChildWithoutThreads(Check check) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(2);
    }
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace risk::testing
