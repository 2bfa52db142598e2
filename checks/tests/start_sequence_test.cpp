#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "checks/check_threads.h"
#include "checks/environment_checks.h"
#include "testing/log_recorder.h"

namespace risk {
namespace {

// The sequence runs once per process; the end of its first pass is logged once.
TEST(StartSequence, RunsOnceAndLogsTheEndOfItsFirstPass) {
  testing::LogRecorder log(platform::LogPriority::Debug);
  startEnvironmentChecks();
  ASSERT_TRUE(waitForFirstPass(std::chrono::seconds(30)));
  startEnvironmentChecks();
  EXPECT_TRUE(firstPassDone());
  EXPECT_EQ(testing::LogRecorder::count("environment checks: first pass done"), 1);
}

std::atomic<bool> released{false};
std::atomic<int> namesSeen{0};  // 1: its own name read back as ours, -1: something else
std::atomic<int> bodiesDone{0};

void recordOwnName() {
  char name[kMaxThreadNameLength + 1];
  const bool ours = currentThreadNameOfOurs(name);
  namesSeen.store(ours && std::string(name) == "risk-test" ? 1 : ours ? -1 : 0);
  while (!released.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  bodiesDone.fetch_add(1);
}

// The name is the kernel's name of the thread (PR_GET_NAME), which the attach to the Java VM
// passes on.
TEST(CheckThreads, AThreadStartedWithANameRunsUnderIt) {
  released = false;
  ASSERT_TRUE(startCheckThread(&recordOwnName, CheckThreadKind::Watch, "risk-test"));
  for (int i = 0; i < 5000 && namesSeen.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(namesSeen.load(), 1);
  released = true;
  for (int i = 0; i < 5000 && bodiesDone.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // A thread started without a name keeps the one it inherits (this test's), not one of ours.
  char name[kMaxThreadNameLength + 1];
  ASSERT_FALSE(currentThreadNameOfOurs(name));
  namesSeen = 0;
  released = true;
  ASSERT_TRUE(startCheckThread(&recordOwnName, CheckThreadKind::Watch));
  for (int i = 0; i < 5000 && bodiesDone.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(bodiesDone.load(), 2);
  EXPECT_EQ(namesSeen.load(), 0);
}

std::mutex launchedMutex;
std::condition_variable allLaunched;
std::vector<std::pair<int, std::thread::id>> launched;

// Each body stays until all three have recorded (bounded): an ended thread's id may be given to
// the next thread, so only threads alive together tell distinct threads by id.
template <int N>
void recordLaunch() {
  std::unique_lock<std::mutex> lock(launchedMutex);
  launched.emplace_back(N, std::this_thread::get_id());
  allLaunched.notify_all();
  allLaunched.wait_for(lock, std::chrono::seconds(5), [] { return launched.size() >= 3; });
}

// Each start gets a thread of its own, none of them the caller's, and none before launchAll.
TEST(CheckThreads, TheLauncherStartsEachCheckOnANewThread) {
  CheckThreadLauncher launcher;
  launcher.start(&recordLaunch<1>, CheckThreadKind::Watch);
  launcher.start(&recordLaunch<2>, CheckThreadKind::Watch);
  launcher.start(&recordLaunch<3>, CheckThreadKind::Watch);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    std::lock_guard<std::mutex> lock(launchedMutex);
    EXPECT_TRUE(launched.empty());
  }
  launcher.launchAll();
  std::vector<std::pair<int, std::thread::id>> seen;
  for (int i = 0; i < 5000 && seen.size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> lock(launchedMutex);
    seen = launched;
  }
  ASSERT_EQ(seen.size(), 3u);
  std::set<int> bodies;
  std::set<std::thread::id> threads;
  for (const auto& [body, thread] : seen) {
    bodies.insert(body);
    threads.insert(thread);
    EXPECT_NE(thread, std::this_thread::get_id());
  }
  EXPECT_EQ(bodies, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(threads.size(), 3u);
}

}  // namespace
}  // namespace risk
