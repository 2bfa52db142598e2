// Many reporting threads against readers: the counts and merges come out exact, and the
// list stays consistent for every reader (run it under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "events/android_event_list.h"
#include "events/event_list.h"
#include "events/report_queue.h"
#include "events/tests/test_support.h"
#include "testing/fake_host.h"

namespace risk {
namespace {

constexpr int kReporters = 6;
constexpr int kReportsPerThread = 3000;
constexpr int kCodesPerThread = 15;  // 6 x 15 distinct events + 6 host events fit the ring

using EventKey = std::tuple<int64_t, int64_t, std::string>;

void readUntilDone(AndroidEventList& list, const std::atomic<bool>& done, std::atomic<int>& faults) {
  unsigned long lastCount = 0;
  while (!done.load()) {
    const std::string state = list.stateText();
    const unsigned long count = std::stoul(state);
    if (count < lastCount || count > EventList::kCapacity) ++faults;
    lastCount = count;
    json::Value history;
    const std::string text = list.historyJson();
    if (!text.empty() && (!json::parse(text, history) || history.size() > EventList::kCapacity)) ++faults;
    list.frameworkNames();
  }
}

TEST(EventStressTest, ConcurrentReportsMergeExactly) {
  test::LogRecorder log;
  testing::FakeHost host;
  test::RecordingListener listener;
  auto owned = std::make_unique<AndroidEventList>(&listener, &test::frameworkName);
  AndroidEventList& list = *owned;
  std::atomic<bool> done{false};
  std::atomic<int> faults{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) readers.emplace_back(readUntilDone, std::ref(list), std::cref(done), std::ref(faults));
  ReportQueue::Counts queued;
  {
    ReportQueue queue;
    queue.setConsumer(&list);
    ASSERT_TRUE(queue.start());
    std::vector<std::thread> reporters;
    for (int t = 0; t < kReporters; ++t) {
      reporters.emplace_back([&queue, &list, t] {
        const std::string text = "thread " + std::to_string(t);
        for (int i = 0; i < kReportsPerThread; ++i) {
          if (i == kReportsPerThread / 2 && t == 0) list.enableDelivery();
          if (i % 100 == 0) {
            queue.report(1000, 10 + t, ("host " + std::to_string(t)).c_str());
          } else {
            queue.report(5, 32 + i % kCodesPerThread, text.c_str());
          }
        }
      });
    }
    for (std::thread& reporter : reporters) reporter.join();
    queued = queue.counts();
  }  // every queued event is consumed before the queue stops
  done.store(true);
  for (std::thread& reader : readers) reader.join();

  constexpr int kDistinct = kReporters * kCodesPerThread + kReporters;
  constexpr int kReports = kReporters * kReportsPerThread;
  EXPECT_EQ(list.stateText(), std::to_string(kDistinct));
  // A repeat merges in the queue while its event waits there, else in the list; as many
  // distinct events as these all fit the queue, so none is dropped.
  EXPECT_EQ(queued.dropped, 0u);
  EXPECT_EQ(test::LogRecorder::count("event exist") + queued.merged,
            static_cast<size_t>(kReports - kDistinct));

  json::Value history;
  ASSERT_TRUE(json::parse(list.historyJson(), history));
  std::map<EventKey, int> seen;
  for (const auto& item : history) ++seen[{item["event"], item["code"], item["msg"]}];
  std::map<EventKey, int> expected;
  for (int t = 0; t < kReporters; ++t) {
    expected[{1000, 10 + t, "host " + std::to_string(t)}] = 1;
    for (int c = 0; c < kCodesPerThread; ++c) expected[{5, 32 + c, "thread " + std::to_string(t)}] = 1;
  }
  EXPECT_EQ(seen, expected);
  StringMap codes;
  list.copyRiskCodes(codes);
  EXPECT_EQ(codes, (StringMap{{"K131", "6"}}));
  EXPECT_EQ(list.frameworkNames(), "analysis_app|runtime_inject|wx_system_lib");
  EXPECT_EQ(faults.load(), 0);

  // Each non-host event reached the host exactly once, by the flush or as it recurred.
  owned.reset();  // waits for the flush
  std::map<EventKey, int> sent;
  for (const test::Broadcast& broadcast : listener.broadcasts()) {
    if (broadcast.type != 1000) ++sent[{broadcast.type, broadcast.code, broadcast.detail}];
  }
  for (int t = 0; t < kReporters; ++t) expected.erase({1000, 10 + t, "host " + std::to_string(t)});
  EXPECT_EQ(sent, expected);
}

// The ring under the same load: more distinct events than it holds leave exactly 100.
TEST(EventStressTest, OverflowKeepsExactlyTheCapacity) {
  AndroidEventList list(nullptr);
  std::atomic<bool> done{false};
  std::atomic<int> faults{0};
  std::thread reader(readUntilDone, std::ref(list), std::cref(done), std::ref(faults));
  std::vector<std::thread> reporters;
  for (int t = 0; t < 4; ++t) {
    reporters.emplace_back([&list, t] {
      for (int i = 0; i < 2000; ++i) list.addEvent(8, 2, std::to_string(t * 10000 + i % 500).c_str());
    });
  }
  for (std::thread& reporter : reporters) reporter.join();
  done.store(true);
  reader.join();
  EXPECT_EQ(list.stateText(), "100");
  json::Value history;
  ASSERT_TRUE(json::parse(list.historyJson(), history));
  std::set<std::string> texts;
  for (const auto& item : history) texts.insert(item["msg"].get<std::string>());
  EXPECT_EQ(texts.size(), 100u);
  EXPECT_EQ(faults.load(), 0);
}

}  // namespace
}  // namespace risk
