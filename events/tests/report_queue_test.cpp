#include "events/report_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "events/android_event_list.h"
#include "events/event_list.h"
#include "events/tests/test_support.h"

namespace risk {
namespace {

using test::FakeClock;

// Waits (bounded) until the list holds `count` events.
bool waitForCount(EventList& list, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::stoul("0" + list.stateText()) < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Without a queue the consumer takes the event on the reporting thread with its whole code;
// through the queue the code keeps its low 8 bits; with neither the event is lost.
TEST(ReportQueueTest, FallbacksAndQueuedCodes) {
  FakeClock clock;
  FakeClock::set(9);
  AndroidEventList list(nullptr);
  {
    ReportQueue queue;
    queue.report(1000, 1, "before anything");
    queue.setConsumer(&list);
    EXPECT_EQ(list.stateText(), "0");

    queue.report(1000, 300, "direct");
    EXPECT_EQ(list.historyJson(), R"([{"code": 300, "event": 1000, "msg": "direct", "ts": 9}])");

    ASSERT_TRUE(queue.start());
    ASSERT_TRUE(queue.start());
    queue.report(1000, 300, nullptr);
    ASSERT_TRUE(waitForCount(list, 2));
    queue.report(5, 256 + 50, "marker");
  }  // the queue hands over what is left before it stops
  EXPECT_EQ(list.historyJson(),
            R"([{"code": 300, "event": 1000, "msg": "direct", "ts": 9}, )"
            R"({"code": 44, "event": 1000, "msg": "", "ts": 9}, )"
            R"({"code": 50, "event": 5, "msg": "marker", "ts": 9}])");
  EXPECT_TRUE(list.systemModified());
}

// An SDK whose broadcasts wait while the gate is shut: the dispatch thread then hangs in the
// list's delivery, as it does when every delivery attaches to a busy VM.
class GatedSdk : public test::RecordingListener {
 public:
  int broadcastEvent(uint32_t type, uint32_t code, const char* detail) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --waiting_;
    lock.unlock();
    return RecordingListener::broadcastEvent(type, code, detail);
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool awaitWaiter() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return waiting_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

// A queue whose dispatch thread is held in a delivery of "in flight" until release().
struct HeldQueue {
  HeldQueue() : list(&sdk) {
    list.enableDelivery();
    queue.setConsumer(&list);
    EXPECT_TRUE(queue.start());
    queue.report(1, 1, "in flight");
    EXPECT_TRUE(sdk.awaitWaiter());
  }
  ~HeldQueue() { sdk.open(); }  // before the queue's end hands over what is left
  void release() { sdk.open(); }

  GatedSdk sdk;
  EventList list;
  ReportQueue queue;
};

std::vector<std::string> heldTexts(EventList& list) {
  json::Value history;
  std::vector<std::string> texts;
  if (json::parse(list.historyJson(), history)) {
    for (const auto& item : history) texts.push_back(item["msg"]);
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Past its capacity the queue pushes out its oldest events, so the list ends with the newest
// ones, as its own ring would keep them; the drops are counted and logged once.
TEST(ReportQueueBoundTest, FullQueuePushesOutItsOldest) {
  test::LogRecorder log;
  HeldQueue held;
  const size_t reported = kReportQueueCapacity + 50;
  std::vector<std::string> newest;
  for (size_t i = 0; i < reported; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "e%03zu", i);
    held.queue.report(2, 7, text);
    if (i >= reported - kReportQueueCapacity) newest.push_back(text);
  }
  ReportQueue::Counts counts = held.queue.counts();
  EXPECT_EQ(counts.length, kReportQueueCapacity);
  EXPECT_EQ(counts.peakLength, kReportQueueCapacity);
  EXPECT_EQ(counts.dropped, 50u);
  EXPECT_EQ(log.countStartingWith("report queue full"), 1u);

  held.release();
  ASSERT_TRUE(held.sdk.waitForBroadcasts(1 + kReportQueueCapacity));
  // The list holds 100: the newest 100 queued ones push "in flight" out of its ring.
  ASSERT_TRUE(waitForCount(held.list, EventList::kCapacity));
  EXPECT_EQ(heldTexts(held.list), newest);
  EXPECT_EQ(held.queue.counts().length, 0u);
}

// A repeat of a queued event takes no room, so a flood of one event cannot push out others.
TEST(ReportQueueBoundTest, RepeatsMergeIntoTheQueuedEvent) {
  HeldQueue held;
  held.queue.report(5, 38, "checked event");
  for (int i = 0; i < 10000; ++i) held.queue.report(1000, 1, "host flood");
  const ReportQueue::Counts counts = held.queue.counts();
  EXPECT_EQ(counts.length, 2u);
  EXPECT_EQ(counts.merged, 9999u);
  EXPECT_EQ(counts.dropped, 0u);
  held.release();
  ASSERT_TRUE(held.sdk.waitForBroadcasts(3));
  EXPECT_EQ(heldTexts(held.list), (std::vector<std::string>{"checked event", "host flood", "in flight"}));
}

// The queue merges as the list does: host events by type and code alone, keeping the latest
// text, so that host events with ever new texts cannot push queued findings out.
TEST(ReportQueueBoundTest, HostEventsMergeByTypeAndCodeAsInTheList) {
  HeldQueue held;
  std::vector<std::string> expected = {"in flight", "host text 199", "other host code", "a", "b"};
  for (int i = 0; i < 10; ++i) {
    const std::string finding = "finding " + std::to_string(i);
    held.queue.report(5, 30 + i, finding.c_str());
    expected.push_back(finding);
  }
  for (int i = 0; i < 200; ++i) held.queue.report(1000, 3, ("host text " + std::to_string(i)).c_str());
  held.queue.report(1000, 4, "other host code");
  held.queue.report(2, 7, "a");  // other types keep their texts apart
  held.queue.report(2, 7, "b");
  const ReportQueue::Counts counts = held.queue.counts();
  EXPECT_EQ(counts.length, 14u);
  EXPECT_EQ(counts.merged, 199u);
  EXPECT_EQ(counts.dropped, 0u);
  held.release();
  ASSERT_TRUE(held.sdk.waitForBroadcasts(15));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(heldTexts(held.list), expected);
}

// Many reporting threads against a dispatch thread that cannot keep up: the queue stays
// within its capacity, each report is merged, queued or pushes one out, at most one log line
// a second, and delivery goes on afterwards.
TEST(ReportQueueBoundTest, FloodFromManyThreadsStaysBounded) {
  test::LogRecorder log;
  HeldQueue held;
  constexpr int kThreads = 32;
  constexpr int kReportsPerThread = 20000;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> reporters;
  for (int t = 0; t < kThreads; ++t) {
    reporters.emplace_back([&held, t] {
      char text[32];
      for (int i = 0; i < kReportsPerThread; ++i) {
        // Every other report repeats one event of the thread; the others are distinct.
        if (i % 2 == 0) {
          std::snprintf(text, sizeof text, "t%d-repeated", t);
        } else {
          std::snprintf(text, sizeof text, "t%d-%d", t, i);
        }
        held.queue.report(2, 9, text);
      }
    });
  }
  for (std::thread& reporter : reporters) reporter.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const ReportQueue::Counts counts = held.queue.counts();
  EXPECT_EQ(counts.length, kReportQueueCapacity);
  EXPECT_LE(counts.peakLength, kReportQueueCapacity);
  const uint64_t total = uint64_t{kThreads} * kReportsPerThread;
  EXPECT_EQ(counts.merged + counts.dropped + counts.length, total);
  EXPECT_GT(counts.dropped, 0u);
  EXPECT_GT(counts.merged, 0u);
  EXPECT_GE(log.countStartingWith("report queue full"), 1u);
  EXPECT_LE(log.countStartingWith("report queue full"), static_cast<size_t>(seconds) + 1);
  RecordProperty("dropped", std::to_string(counts.dropped));
  RecordProperty("merged", std::to_string(counts.merged));

  held.release();
  ASSERT_TRUE(held.sdk.waitForBroadcasts(1 + kReportQueueCapacity));
  held.queue.report(3, 4, "after the flood");
  ASSERT_TRUE(held.sdk.waitForBroadcasts(2 + kReportQueueCapacity));
  EXPECT_EQ(held.sdk.broadcasts().back(), (test::Broadcast{3, 4, "after the flood"}));
}

// The process-wide path, in a fresh process of its own (the queue and the consumer live as
// long as the process): an event reported before the SDK's initialisation has set the
// consumer and started the queue is dropped; formatted texts are cut to 1023 bytes.
std::string processWideProblems() {
  // Never destroyed, like the SDK's list: the process-wide dispatch thread outlives it.
  auto* list = new AndroidEventList(nullptr, &test::frameworkName);
  std::string problems;
  reportEvent(1000, 1, "too early");
  reportEventf(1000, 2, "too early %d", 2);
  setEventConsumer(list);
  if (list->stateText() != "0") problems += " early events kept;";
  startReportQueue();
  startReportQueue();

  const std::string longText(2000, 'z');
  reportEventf(1000, 4, "%s!", longText.c_str());
  reportEventf(6, 2, "pid %d map %s", 42, "/proc/42/mem");
  reportEvent(3, 16, nullptr);
  // The host text follows the count; it is all "z", so the count still parses.
  if (!waitForCount(*list, 3)) problems += " events missing: " + list->stateText().substr(0, 8) + ";";
  if (list->stateText() != "3" + std::string(1023, 'z')) problems += " host text not cut to 1023;";
  json::Value history;
  std::vector<std::string> texts;
  if (json::parse(list->historyJson(), history)) {
    for (const auto& item : history) texts.push_back(item["msg"]);
  }
  if (std::find(texts.begin(), texts.end(), "pid 42 map /proc/42/mem") == texts.end()) {
    problems += " formatted text missing;";
  }
  if (list->frameworkNames() != "unpacker_a") problems += " framework names " + list->frameworkNames() + ";";
  return problems.empty() ? "ok" : problems;
}

// The child is forked (not re-executed, which an emulated cross build cannot do); this
// binary's other tests never touch the process-wide queue, so the child starts clean.
TEST(ReportQueueDeathTest, ProcessWideQueue) {
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "process-wide: %s\n", processWideProblems().c_str());
        std::fflush(stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "process-wide: ok");
}

}  // namespace
}  // namespace risk
