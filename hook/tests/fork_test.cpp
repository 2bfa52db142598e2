// Forks while other threads load and unload libraries through the monitor: a pass holds the
// loader's lock and the layer's own, which a child forked meanwhile would inherit from a thread
// it does not have. Every child loads a library (through the monitor) and starts a thread, and
// must end as often as without the monitor.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "hook/library_monitor.h"
#include "hook/library_monitor_pass.h"
#include "hook/tests/fixture_library.h"

namespace risk::hook {
namespace {

using testing::FixtureLibrary;

constexpr int kForks = 200;
constexpr int kLoaders = 2;
// Far more than a child needs (a few ms, more under the sanitizers).
constexpr auto kChildrenDeadline = std::chrono::seconds(10);

void* returnAtOnce(void* argument) { return argument; }

bool startAThread() {
  pthread_t thread;
  return ::pthread_create(&thread, nullptr, &returnAtOnce, nullptr) == 0 && ::pthread_join(thread, nullptr) == 0;
}

[[noreturn]] void runChild(const FixtureLibrary& a) {
  const bool loaded = a.open(HOOK_FIXTURE_D) != nullptr;
  ::_exit(loaded && startAThread() ? 0 : 3);
}

struct Outcome {
  int hung = 0;
  int failed = 0;  // ended, but without loading or starting a thread
};

// kForks children while `kLoaders` threads open and close library B, which stays loaded, through
// library A; with `passes`, each also runs whole passes, as an installation does.
Outcome forkWhileLoading(const FixtureLibrary& a, bool passes) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> loaders;
  for (int i = 0; i < kLoaders; ++i) {
    loaders.emplace_back([&] {
      while (!stop.load()) {
        if (void* handle = a.open(HOOK_FIXTURE_B)) a.close(handle);
        PatchCounts counts;
        if (passes) runPass(0, 1, counts);
      }
    });
  }
  std::vector<pid_t> children;
  for (int i = 0; i < kForks; ++i) {
    const pid_t child = ::fork();
    if (child == 0) runChild(a);
    if (child > 0) children.push_back(child);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stop = true;
  for (std::thread& loader : loaders) loader.join();

  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + kChildrenDeadline;
  size_t ended = 0;
  std::vector<bool> done(children.size(), false);
  while (ended < children.size() && std::chrono::steady_clock::now() < deadline) {
    for (size_t i = 0; i < children.size(); ++i) {
      int status = 0;
      if (done[i] || ::waitpid(children[i], &status, WNOHANG) != children[i]) continue;
      done[i] = true;
      ++ended;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++outcome.failed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (size_t i = 0; i < children.size(); ++i) {
    if (done[i]) continue;
    ++outcome.hung;
    ::kill(children[i], SIGKILL);
    ::waitpid(children[i], nullptr, 0);
  }
  EXPECT_EQ(children.size(), static_cast<size_t>(kForks));
  return outcome;
}

void ignoreLoads(const LoadedLibrary*, size_t, void*) {}

TEST(ForkTest, ChildrenOfAMonitoredProcessLoadLibrariesAndStartThreads) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "under ThreadSanitizer every child of a multi-threaded process hangs, monitor or not";
#endif
  const FixtureLibrary a(HOOK_FIXTURE_A);
  const FixtureLibrary b(HOOK_FIXTURE_B);
  ASSERT_TRUE(a.loaded() && b.loaded());
  const Outcome unmonitored = forkWhileLoading(a, false);
  ASSERT_EQ(addLoadObserver(&ignoreLoads, nullptr), Status::Ok);
  const Outcome monitored = forkWhileLoading(a, true);
  std::printf("hung children of %d: %d without the monitor, %d with it\n", kForks, unmonitored.hung, monitored.hung);
  EXPECT_LE(monitored.hung, unmonitored.hung + kForks / 50) << "beyond what the loader alone gives";
  EXPECT_EQ(monitored.failed, 0);
  EXPECT_EQ(unmonitored.failed, 0);
}

}  // namespace
}  // namespace risk::hook
