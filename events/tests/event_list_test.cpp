/*
 * Checks what AndroidEventList and the plain EventList store and derive from events passed
 * straight to addEvent(): history JSON, state text, risk codes, framework names and flags. The
 * table tests replay timed reports into a fresh list for each case and compare whole results, so
 * an extra record or entry fails as surely as a lacking one. FakeClock supplies the times expected
 * as ts. The lists have a null listener and delivery is never enabled, so sending plays no part
 * here.
 */
#include "events/android_event_list.h"
#include "events/event_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/tests/test_support.h"

namespace risk {
namespace {

using test::FakeClock;

// One call to addEvent() and the fake time, in milliseconds, at which it happens; text may be
// null.
struct Report {
  int64_t at;
  uint32_t type;
  uint32_t code;
  const char* text;
};

// Replays the reports in order, moving the clock before each one because the record takes its time
// as it is added. The clock stays at the last report's time afterwards.
void addAll(EventList& list, const std::vector<Report>& reports) {
  for (const Report& report : reports) {
    FakeClock::set(report.at);
    list.addEvent(report.type, report.code, report.text);
  }
}

// The history is compared as exact text, so key order, spacing and escaping are part of the
// expectation, not just the values.
struct MergeCase {
  const char* name;
  std::vector<Report> reports;
  const char* history;
};

// Repeats merge by type, code and text; host events by type and code, keeping the latest
// text; the merged record keeps its place and takes the latest time.
TEST(AndroidEventListTest, MergesRepeatsIntoOneRecord) {
  FakeClock clock;
  const MergeCase cases[] = {
      {"same event twice", {{10, 5, 33, "x"}, {20, 5, 33, "x"}},
       R"([{"code": 33, "event": 5, "msg": "x", "ts": 20}])"},
      {"same event with another text", {{10, 5, 33, "x"}, {20, 5, 33, "y"}},
       R"([{"code": 33, "event": 5, "msg": "x", "ts": 10}, {"code": 33, "event": 5, "msg": "y", "ts": 20}])"},
      {"another code", {{10, 5, 33, "x"}, {20, 5, 34, "x"}},
       R"([{"code": 33, "event": 5, "msg": "x", "ts": 10}, {"code": 34, "event": 5, "msg": "x", "ts": 20}])"},
      {"null text is the empty text", {{10, 8, 3, nullptr}, {20, 8, 3, ""}},
       R"([{"code": 3, "event": 8, "msg": "", "ts": 20}])"},
      {"host event with another text", {{10, 1000, 3, "first"}, {20, 1000, 3, "second"}},
       R"([{"code": 3, "event": 1000, "msg": "second", "ts": 20}])"},
      {"host events of two codes", {{10, 1000, 3, "a"}, {20, 1000, 4, "a"}},
       R"([{"code": 3, "event": 1000, "msg": "a", "ts": 10}, {"code": 4, "event": 1000, "msg": "a", "ts": 20}])"},
      {"repeat keeps its place", {{10, 1, 1, ""}, {20, 8, 2, ""}, {30, 1, 1, ""}},
       R"([{"code": 1, "event": 1, "msg": "", "ts": 30}, {"code": 2, "event": 8, "msg": "", "ts": 20}])"},
      {"text escaped", {{7, 6, 1, "a\"b\\c\n"}},
       R"([{"code": 1, "event": 6, "msg": "a\"b\\c\n", "ts": 7}])"},
  };
  for (const MergeCase& c : cases) {
    // A new list for each case, since records left from the case before would merge with or
    // precede the new ones.
    AndroidEventList list(nullptr);
    addAll(list, c.reports);
    EXPECT_EQ(list.historyJson(), c.history) << c.name;
  }
}

TEST(AndroidEventListTest, HistoryAndStateTexts) {
  FakeClock clock;
  AndroidEventList list(nullptr);
  // An empty list gives the empty string rather than an empty JSON array, so callers must test for
  // it before parsing.
  EXPECT_EQ(list.historyJson(), "");
  EXPECT_EQ(list.stateText(), "0");

  FakeClock::set(42);
  list.addEvent(1000, 1, nullptr);
  EXPECT_EQ(list.historyJson(), R"([{"code": 1, "event": 1000, "msg": "", "ts": 42}])");
  EXPECT_EQ(list.stateText(), "1");

  // The state text is the record count followed by the latest text of host code 3 or 4. Here code
  // 3 makes it 2abc, code 5 raises only the count to give 3abc, and code 4 replaces the text to
  // give 4xyz.
  list.addEvent(1000, 3, "abc");
  EXPECT_EQ(list.stateText(), "2abc");
  list.addEvent(1000, 5, "not a text event");
  EXPECT_EQ(list.stateText(), "3abc");
  list.addEvent(1000, 4, "xyz");
  EXPECT_EQ(list.stateText(), "4xyz");
  EXPECT_EQ(list.hostText(), "xyz");
}

// The plain list merges nothing and knows no host text.
TEST(EventListTest, PlainListCountsEveryReport) {
  FakeClock clock;
  EventList list(nullptr);
  EXPECT_EQ(list.stateText(), "0");
  FakeClock::set(5);
  list.addEvent(1000, 3, "abc");
  // The clock has not moved, so the two records are identical down to ts and still stay apart.
  list.addEvent(1000, 3, "abc");
  EXPECT_EQ(list.stateText(), "2");
  EXPECT_EQ(list.historyJson(),
            R"([{"code": 3, "event": 1000, "msg": "abc", "ts": 5}, {"code": 3, "event": 1000, "msg": "abc", "ts": 5}])");
}

TEST(AndroidEventListTest, RingKeepsTheLatestHundred) {
  FakeClock clock;
  AndroidEventList list(nullptr);
  // Each code doubles as its own time. The 101st event overwrites code 1, leaving codes 2 to 101
  // with the oldest in front.
  for (uint32_t code = 1; code <= 101; ++code) {
    FakeClock::set(code);
    list.addEvent(5, code, "");
  }
  EXPECT_EQ(list.stateText(), "100");
  json::Value history;
  ASSERT_TRUE(json::parse(list.historyJson(), history));
  ASSERT_EQ(history.size(), 100u);
  EXPECT_EQ(history.front()["code"], 2);
  EXPECT_EQ(history.back()["code"], 101);

  // The overwritten event is gone: reporting it again makes a new record (the oldest goes).
  FakeClock::set(500);
  // Code 1 comes back as the newest record and takes the slot of code 2, so the front becomes 3.
  list.addEvent(5, 1, "");
  ASSERT_TRUE(json::parse(list.historyJson(), history));
  EXPECT_EQ(history.front()["code"], 3);
  EXPECT_EQ(history.back()["code"], 1);
  // A repeat of a held event inside a full ring replaces nothing.
  list.addEvent(5, 50, "");
  ASSERT_TRUE(json::parse(list.historyJson(), history));
  EXPECT_EQ(history.front()["code"], 3);
  // With code 3 at index 0, code 50 sits at index 47. Its ts went from 50 to 500, the time the
  // clock still shows, which proves the repeat merged in place.
  EXPECT_EQ(history[47]["ts"], 500);
  EXPECT_EQ(list.stateText(), "100");
}

// Expected results of one replay; riskCodes is the complete map, so an empty one means that the
// events yield no risk code.
struct DerivedCase {
  const char* name;
  std::vector<Report> reports;
  StringMap riskCodes;
  const char* frameworkNames;
  bool systemModified;
};

TEST(AndroidEventListTest, DerivesRiskCodesNamesAndFlags) {
  FakeClock clock;
  const DerivedCase cases[] = {
      {"tracer", {{1, 1, 1, ""}}, {{"K133", "8"}}, "", false},
      {"tracing facility broken", {{1, 1, 17, ""}}, {{"K133", "8"}}, "", true},
      {"emulator codes ascending", {{1, 3, 16, ""}, {2, 3, 4, ""}}, {{"K130", "4|16"}}, "", false},
      {"emulator code twice", {{1, 3, 7, ""}, {2, 3, 7, "other"}}, {{"K130", "7"}}, "", false},
      {"tampered package", {{1, 4, 0, ""}}, {{"K135", "10"}}, "", false},
      {"unknown framework", {{1, 5, 33, ""}}, {{"K131", "6"}}, "", false},
      {"framework marker", {{1, 5, 50, ""}}, {{"K131", "6"}}, "framework_marker", true},
      {"frameworks in byte order", {{1, 5, 40, ""}, {2, 5, 38, ""}, {3, 5, 40, "again"}},
       {{"K131", "6"}}, "runtime_inject|wx_system_lib", false},
      {"memory watcher has no name", {{1, 6, 1, ""}}, {{"K132", "7"}}, "", false},
      {"unpacking tools", {{1, 6, 4, ""}, {2, 6, 2, ""}}, {{"K132", "7"}}, "unpacker_a|unpacker_c", false},
      {"foreign peer", {{1, 7, 2, ""}}, {{"K134", "9"}}, "", false},
      {"root", {{1, 8, 3, ""}}, {{"K136", "11"}}, "", false},
      {"container", {{1, 9, 9, ""}}, {{"K134", "9"}, {"K240", "12"}}, "", false},
      {"host and unknown types", {{1, 1000, 1, ""}, {2, 2, 1, ""}, {3, 10, 50, ""}, {4, 0, 17, ""}}, {}, "", false},
  };
  for (const DerivedCase& c : cases) {
    AndroidEventList list(nullptr, &test::frameworkName);
    addAll(list, c.reports);
    StringMap codes;
    list.copyRiskCodes(codes);
    EXPECT_EQ(codes, c.riskCodes) << c.name;
    EXPECT_EQ(list.frameworkNames(), c.frameworkNames) << c.name;
    EXPECT_EQ(list.systemModified(), c.systemModified) << c.name;
  }
}

TEST(AndroidEventListTest, RiskCodesOverwriteAndKeepOtherEntries) {
  AndroidEventList list(nullptr);
  list.addEvent(9, 9, "");
  // K134 is there to be overwritten, K1 to be left alone, and K240 has to be added.
  StringMap map = {{"K134", "old"}, {"K1", "kept"}};
  list.copyRiskCodes(map);
  EXPECT_EQ(map, (StringMap{{"K1", "kept"}, {"K134", "9"}, {"K240", "12"}}));

  json::Value object = {{"K240", 1}, {"K2", "kept"}};
  list.copyRiskCodes(object);
  EXPECT_EQ(json::dump(object), R"({"K134": "9", "K2": "kept", "K240": "12"})");
  // A default-constructed value turns into an object holding the codes, whereas the array below is
  // left as it was.
  json::Value empty;
  list.copyRiskCodes(empty);
  EXPECT_EQ(json::dump(empty), R"({"K134": "9", "K240": "12"})");
  json::Value array = json::Value::array();
  list.copyRiskCodes(array);
  EXPECT_EQ(json::dump(array), "[]");
}

TEST(AndroidEventListTest, PhoneCallWithinFiveMinutes) {
  FakeClock clock;
  AndroidEventList list(nullptr);
  FakeClock::set(1000000);
  EXPECT_FALSE(list.callWithinFiveMinutes());
  list.addEvent(1000, 1, "");
  const struct {
    int64_t now;
    // The window is 300000 ms and excludes its end: for a call at 1000000, 1299999 is still within
    // and 1300000 is not.
    bool within;
  } cases[] = {{1000000, true}, {1299999, true}, {1300000, false}, {9000000, false}};
  for (const auto& c : cases) {
    FakeClock::set(c.now);
    EXPECT_EQ(list.callWithinFiveMinutes(), c.within) << c.now;
  }
  // A later call refreshes the time even though the record merges.
  FakeClock::set(9000000);
  // The clock stands where the last row was just false, so a true result can only come from this
  // second call; the count of 1 shows that it merged.
  list.addEvent(1000, 1, "again");
  EXPECT_TRUE(list.callWithinFiveMinutes());
  EXPECT_EQ(list.stateText(), "1");
}

}  // namespace
}  // namespace risk
