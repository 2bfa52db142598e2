// The token flow trusts `stateGeneration` in place of the state text and the additions: a change
// of either that leaves the generation as it was is a token request missed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/android_event_list.h"
#include "events/event_list.h"
#include "events/tests/test_support.h"

namespace risk {
namespace {

using test::FakeClock;
using test::RecordingListener;

struct Step {
  const char* name;
  std::function<void(EventList&)> act;
  bool textChanges;
  bool adds;
};

void fillTheRing(EventList& list) {
  for (uint32_t code = 0; code < EventList::kCapacity; ++code) list.addEvent(2, code, "filling");
}

void readEverything(EventList& list) {
  StringMap codes;
  json::Value object = json::Value::object();
  list.stateText();
  list.historyJson();
  list.hostText();
  list.frameworkNames();
  list.copyRiskCodes(codes);
  list.copyRiskCodes(object);
  list.callWithinFiveMinutes();
  list.systemModified();
}

// Runs the steps in order on one list: each must change the generation exactly when it
// changes the text or adds an event, and must do what its row says it does.
void runSteps(EventList& list, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::string textBefore = list.stateText();
    const uint64_t additionsBefore = list.additions();
    const uint64_t generationBefore = list.stateGeneration();
    step.act(list);
    const bool textChanged = list.stateText() != textBefore;
    const bool added = list.additions() != additionsBefore;
    EXPECT_EQ(textChanged, step.textChanges) << "text now " << list.stateText().substr(0, 16);
    EXPECT_EQ(added, step.adds);
    EXPECT_EQ(list.stateGeneration() != generationBefore, textChanged || added);
  }
}

TEST(StateGenerationTest, AndroidListChangesItOnEveryChangeOfTheStateText) {
  FakeClock clock;
  RecordingListener listener;
  AndroidEventList list(&listener, test::frameworkName);
  EXPECT_NE(list.stateGeneration(), 0u) << "0 is left to callers that have read no list";
  const std::vector<Step> steps = {
      {"a new event", [](EventList& l) { l.addEvent(5, 37, "x"); }, true, true},
      {"a repeat of a held event", [](EventList& l) { l.addEvent(5, 37, "x"); }, false, false},
      {"the same type and code with another text", [](EventList& l) { l.addEvent(5, 37, "y"); }, true, true},
      {"a first host text", [](EventList& l) { l.addEvent(1000, 3, "abc"); }, true, true},
      {"the same host text again", [](EventList& l) { l.addEvent(1000, 3, "abc"); }, false, false},
      {"another host text merged into the held host event", [](EventList& l) { l.addEvent(1000, 3, "def"); },
       true, false},
      {"the held host text under the other code", [](EventList& l) { l.addEvent(1000, 4, "def"); }, true, true},
      {"a merged host text back to an earlier one", [](EventList& l) { l.addEvent(1000, 3, "abc"); }, true, false},
      {"a merged host text of the other code equal to the held one",
       [](EventList& l) { l.addEvent(1000, 4, "abc"); }, false, false},
      {"a null host text merged over a text", [](EventList& l) { l.addEvent(1000, 4, nullptr); }, true, false},
      {"an empty host text merged over the empty one", [](EventList& l) { l.addEvent(1000, 3, ""); }, false, false},
      {"a host phone call", [](EventList& l) { l.addEvent(1000, 1, "call"); }, true, true},
      {"the phone call again with another text", [](EventList& l) { l.addEvent(1000, 1, "again"); }, false, false},
      {"a host code without a text role", [](EventList& l) { l.addEvent(1000, 5, "other"); }, true, true},
      {"that code merged with another text", [](EventList& l) { l.addEvent(1000, 5, "other too"); }, false, false},
      {"an emulator code", [](EventList& l) { l.addEvent(3, 16, ""); }, true, true},
      {"delivery switched on: the held events go to the host", [](EventList& l) { l.enableDelivery(); }, false,
       false},
      {"a repeat offered to the host", [](EventList& l) { l.addEvent(3, 16, ""); }, false, false},
      {"every reader", readEverything, false, false},
      {"the ring filled", fillTheRing, true, true},
      {"the 101st distinct event: the count stays", [](EventList& l) { l.addEvent(2, 500, "past the ring"); },
       false, true},
      {"a host text in the full ring", [](EventList& l) { l.addEvent(1000, 3, "full"); }, true, true},
      {"a host text merged in the full ring", [](EventList& l) { l.addEvent(1000, 3, "fuller"); }, true, false},
      {"a repeat in the full ring", [](EventList& l) { l.addEvent(2, 500, "past the ring"); }, false, false},
  };
  runSteps(list, steps);
}

// The plain list merges nothing, so every report is an addition; delivery changes nothing.
TEST(StateGenerationTest, PlainListChangesItOnEveryReport) {
  FakeClock clock;
  RecordingListener listener;
  EventList list(&listener);
  const std::vector<Step> steps = {
      {"a new event", [](EventList& l) { l.addEvent(5, 37, "x"); }, true, true},
      {"the same event again", [](EventList& l) { l.addEvent(5, 37, "x"); }, true, true},
      {"a host text, which this list does not keep", [](EventList& l) { l.addEvent(1000, 3, "abc"); }, true,
       true},
      {"delivery switched on", [](EventList& l) { l.enableDelivery(); }, false, false},
      {"the held events delivered",
       [&listener](EventList&) { ASSERT_TRUE(listener.waitForBroadcasts(3)); }, false, false},
      {"an event delivered as it is added", [](EventList& l) { l.addEvent(6, 2, ""); }, true, true},
      {"every reader", readEverything, false, false},
      {"the ring filled past its end", fillTheRing, true, true},
      {"one more in the full ring", [](EventList& l) { l.addEvent(2, 0, "filling"); }, false, true},
  };
  runSteps(list, steps);
}

}  // namespace
}  // namespace risk
