#include "events/report_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
