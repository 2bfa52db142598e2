#include "checks/memory_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "checks/check_threads.h"
#include "checks/memory_file_watch.h"
#include "checks/own_memory_opens.h"
#include "checks/tests/recorded_events.h"
#include "events/risk_event.h"
#include "hostapi/runtime_context.h"
#include "hostapi/silent_host_bridge.h"

namespace risk {
namespace {

using test::RecordedEvents;

class ClassHost : public SilentHostBridge {
 public:
  explicit ClassHost(std::vector<std::string> present) : present_(std::move(present)) {}
  HostAnswer classPresent(const std::string& name) override {
    ++queries;
    return std::find(present_.begin(), present_.end(), name) != present_.end() ? HostAnswer::Yes : HostAnswer::No;
  }
  bool attachThread(bool& attachedHere) override {
    ++attachments;
    attachedHere = true;
    return true;
  }
  int queries = 0;
  int attachments = 0;

 private:
  std::vector<std::string> present_;
};

// Each tool once, by its first trace: youpk's directory wins over its class.
TEST(MemoryWatch, FindsUnpackingToolsInTheDataDirectoryAndTheRuntime) {
  std::string data = (std::filesystem::temp_directory_path() / "memory-watch-XXXXXX").string();
  ASSERT_NE(::mkdtemp(data.data()), nullptr);
  ASSERT_TRUE(recordRuntimeContext({"com.example.app", "", data}));
  std::filesystem::create_directory(data + "/unpacker");
  std::ofstream(data + "/fart") << "dumped";
  ClassHost host({"cn.youlor.Unpacker", "top.niunaijun.blackbox.BlackDexCore"});
  installHostBridge(&host);
  RecordedEvents events;
  findUnpackingTools();
  installHostBridge(nullptr);
  std::filesystem::remove_all(data);
  EXPECT_EQ(events.texts(EVENT_DUMP, 2), std::vector<std::string>{"youpk: " + data + "/unpacker"});
  EXPECT_EQ(events.texts(EVENT_DUMP, 3), std::vector<std::string>{"fart: " + data + "/fart"});
  EXPECT_EQ(events.texts(EVENT_DUMP, 4), std::vector<std::string>{"blackdex: class top.niunaijun.blackbox.BlackDexCore"});
  EXPECT_EQ(host.queries, 1) << "only the tool not found yet is asked for";
  EXPECT_EQ(host.attachments, 1);
}

// The container engine the unpacker is built on also runs plain virtual-app containers: its own
// classes are no unpacker (the container checks report the container).
TEST(MemoryWatch, TheContainerEngineAloneIsNoUnpacker) {
  ClassHost host({"top.niunaijun.blackbox.BlackBoxCore", "top.niunaijun.blackbox.app.BActivityThread"});
  installHostBridge(&host);
  RecordedEvents events;
  findUnpackingTools();
  installHostBridge(nullptr);
  EXPECT_TRUE(events.texts(EVENT_DUMP, 4).empty());
  EXPECT_GT(host.queries, 0);
}

// Gives the first descriptor linked to anon_inode:inotify, or -1. A descriptor may close between
// the listing and the link read; the error code then yields an empty path, which matches nothing,
// instead of an exception.
int inotifyDescriptor() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error).string() == "anon_inode:inotify") {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

// The watches the kernel holds on the descriptor's behalf.
int watchCount(int fd) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  int count = 0;
  // fdinfo has one line starting with "inotify wd:" per watch, beside lines such as pos and flags;
  // rfind at position 0 matches at the start of the line alone.
  for (std::string line; std::getline(info, line);) count += line.rfind("inotify wd:", 0) == 0;
  return count;
}

int threadCount() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) count += !entry.path().empty();
  return count;
}

template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// fork gives the child the same address layout, so the address of this global taken in the child
// also names the word in the parent's memory.
long probeWord = 0x1234;

// A child of this process opens one of its memory files and reads a word through it.
void readFromAnotherProcess(const std::string& file) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(("/proc/" + std::to_string(::getppid()) + "/" + file).c_str(), O_RDONLY);
    // _exit skips destructors and exit handlers, which belong to the parent's test run; status 0
    // needs both the open and a full-word read.
    long word = 0;
    ::_exit(fd >= 0 && ::pread(fd, &word, sizeof word, reinterpret_cast<off_t>(&probeWord)) == sizeof word ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not read " << file;
}

// This process's own reads pass, however short; another process's open is reported once with the
// file's path, and both watch threads end with their descriptor.
TEST(MemoryWatch, ReportsAnotherProcessOpeningTheMemoryFile) {
  if (!test::runsAsRoot()) GTEST_SKIP() << "needs root: a child reads this process's memory";
  RecordedEvents events;
  ASSERT_EQ(inotifyDescriptor(), -1);
  ASSERT_TRUE(startCheckThread(&watchMemoryFiles, CheckThreadKind::Watch));
  ASSERT_TRUE(waitUntil([] { return inotifyDescriptor() >= 0; }));

  // Opened, read and closed at once, long before the watch looks: through the C library of a
  // library (this executable holds the hook layer, whose own calls are never replaced).
  const std::string self = "/proc/" + std::to_string(::getpid());
  const std::string thread = "/proc/self/task/" + std::to_string(::syscall(SYS_gettid));
  for (const std::string& own : {std::string("/proc/self/mem"), std::string("/proc/self/pagemap"), self + "/mem",
                                 thread + "/mem", thread + "/pagemap", std::string("/proc/thread-self/mem")}) {
    std::ifstream file;
    file.rdbuf()->pubsetbuf(nullptr, 0);  // pagemap reads whole entries only
    file.open(own, std::ios::binary);
    ASSERT_TRUE(file.is_open()) << own;
    const auto address = reinterpret_cast<std::streamoff>(&probeWord);
    file.seekg(own.find("pagemap") != std::string::npos ? address / 4096 * 8 : address);
    long word = 0;
    EXPECT_TRUE(file.read(reinterpret_cast<char*>(&word), sizeof word)) << own;
  }
  std::this_thread::sleep_for(kThreadListPeriod * 3 / 2);
  EXPECT_EQ(events.count(), 0u) << "own reads and the watch's own work pass";
  const int threadsWatching = threadCount();  // both watch threads among them

  readFromAnotherProcess("mem");
  ASSERT_TRUE(events.waitFor(EVENT_DUMP, 1));
  EXPECT_EQ(events.texts(EVENT_DUMP, 1),
            std::vector<std::string>{"/proc/" + std::to_string(::getpid()) + "/mem opened by another process"});
  EXPECT_TRUE(waitUntil([] { return inotifyDescriptor() == -1; }));
  EXPECT_TRUE(waitUntil([&] { return threadCount() == threadsWatching - 2; }));
}

// The second thread adds the threads started after the watch (their mem and pagemap) and gives
// up those that ended.
TEST(MemoryWatch, KeepsTheWatchOnLaterThreads) {
  if (!test::runsAsRoot()) GTEST_SKIP() << "needs root: a child reads this process's memory";
  RecordedEvents events;
  ASSERT_TRUE(startCheckThread(&watchMemoryFiles, CheckThreadKind::Watch));
  ASSERT_TRUE(waitUntil([] { return inotifyDescriptor() >= 0; }));
  const int fd = inotifyDescriptor();
  std::this_thread::sleep_for(kThreadListPeriod * 5 / 2);  // the second thread has started and listed itself
  ASSERT_TRUE(waitUntil([fd] { return watchCount(fd) == 2 + 2 * threadCount(); }))
      << "each thread's mem and pagemap, its own among them";
  const int watchesBefore = watchCount(fd);

  for (int i = 0; i < 20; ++i) std::thread([] {}).join();
  std::mutex mutex;
  std::condition_variable released;
  bool done = false;
  std::atomic<long> lateThread{0};
  std::thread late([&] {
    lateThread = ::syscall(SYS_gettid);
    std::unique_lock<std::mutex> lock(mutex);
    released.wait(lock, [&] { return done; });
  });
  ASSERT_TRUE(waitUntil([&] { return lateThread != 0; }));
  std::this_thread::sleep_for(kThreadListPeriod * 5 / 2);
  EXPECT_EQ(watchCount(fd), watchesBefore + 2) << "the late thread added, the ended ones given up";
  EXPECT_EQ(events.count(), 0u);

  readFromAnotherProcess("task/" + std::to_string(lateThread) + "/mem");
  ASSERT_TRUE(events.waitFor(EVENT_DUMP, 1));
  EXPECT_EQ(events.texts(EVENT_DUMP, 1), std::vector<std::string>{"/proc/" + std::to_string(::getpid()) + "/task/" +
                                                                  std::to_string(lateThread) + "/mem opened by another process"});
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  released.notify_all();
  late.join();
}

// The paths whose opens this process announces to the watch: its memory files, however named.
TEST(MemoryWatch, KnowsThePathsOfItsOwnMemoryFiles) {
  struct Case {
    const char* path;
    bool own;
  } cases[] = {
      {"/proc/self/mem", true},          {"/proc/self/pagemap", true},       {"/proc/4242/mem", true},
      {"/proc/thread-self/pagemap", true}, {"/proc/self/task/77/mem", true}, {"/proc/4242/task/77/pagemap", true},
      {"/proc/4243/mem", false},         {"/proc/self/maps", false},         {"/proc/self/task//mem", false},
      {"/proc/self/task/7x/mem", false}, {"/proc/self/memory", false},       {"/proc/self/task/77/mem/", false},
      {"proc/self/mem", false},          {"/proc/42420/mem", false},         {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(namesOwnMemoryFile(c.path, 4242), c.own) << c.path;
}

// Threads waiting until released, each knowing its id.
class WaitingThreads {
 public:
  explicit WaitingThreads(size_t capacity) : ids_(capacity) {}
  ~WaitingThreads() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    released_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  void start(size_t count) {
    for (size_t i = 0; i < count && threads_.size() < ids_.size(); ++i) {
      const size_t index = threads_.size();
      threads_.emplace_back([this, index] {
        ids_[index] = ::syscall(SYS_gettid);
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait(lock, [this] { return done_; });
      });
    }
  }
  bool started() const {
    return std::all_of(ids_.begin(), ids_.begin() + static_cast<std::ptrdiff_t>(threads_.size()),
                       [](const std::atomic<long>& id) { return id != 0; });
  }
  long id(size_t index) const { return ids_[index]; }

 private:
  std::vector<std::atomic<long>> ids_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool done_ = false;
};

// More threads than the list holds: the newest stay watched (mem and pagemap), up to the bound;
// the oldest gave theirs up. Another process reading the newest thread's mem is reported.
TEST(MemoryWatch, KeepsTheNewestThreadsWatchedWhenTheListIsFull) {
  if (!test::runsAsRoot()) GTEST_SKIP() << "needs root: a child reads this process's memory";
  constexpr size_t kThreads = 325;
  WaitingThreads threads(kThreads);
  // The first and the last a clock tick apart from the others: the watch orders threads by
  // their start, since thread ids wrap around.
  for (const size_t count : {size_t{1}, kThreads - 2, size_t{1}}) {
    threads.start(count);
    ASSERT_TRUE(waitUntil([&] { return threads.started(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  RecordedEvents events;
  ASSERT_TRUE(startCheckThread(&watchMemoryFiles, CheckThreadKind::Watch));
  ASSERT_TRUE(waitUntil([] { return inotifyDescriptor() >= 0; }));
  const int fd = inotifyDescriptor();
  std::this_thread::sleep_for(kThreadListPeriod * 5 / 2);
  EXPECT_EQ(watchCount(fd), static_cast<int>(kMaxWatchedFiles)) << "full, within the bound";

  readFromAnotherProcess("task/" + std::to_string(threads.id(0)) + "/mem");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(events.count(), 0u) << "the oldest thread gave its files up";

  const std::string newest = "task/" + std::to_string(threads.id(kThreads - 1)) + "/mem";
  readFromAnotherProcess(newest);
  ASSERT_TRUE(events.waitFor(EVENT_DUMP, 1));
  EXPECT_EQ(events.texts(EVENT_DUMP, 1),
            std::vector<std::string>{"/proc/" + std::to_string(::getpid()) + "/" + newest + " opened by another process"});
}

}  // namespace
}  // namespace risk
