#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "collect/actions.h"
#include "core/skip_list.h"
#include "collect_test_support.h"
#include "testing/child_without_threads.h"
#include "crypto/aes.h"
#include "crypto/encoding.h"

namespace risk {
namespace {

using testing::CollectTest;

// Does the reverse of decodeSkipList: names joined by '|' are padded, enciphered and then encoded
// as base64. Padding adds a full block to an empty text, so encipherSkipList("") is not an empty
// string and tests another path than the case "".
std::string encipherSkipList(const std::string& names) {
  static const char kKey[] = RISK_SKIP_LIST_KEY;
  // The length is given as 32 because the array also holds the terminating null, which is not part
  // of the key.
  return base64Encode(AES_ECB_Encrypt_pkcs7padding(reinterpret_cast<const uint8_t*>(kKey), 32, names));
}

// Empty names between separators are dropped, so "|uuid||app_list|" gives two names. A value that
// cannot be decoded or deciphered gives an empty set instead of an error, which means that nothing
// is skipped.
TEST(SkipList, DecodesEncipheredNames) {
  struct Case {
    std::string value;
    std::set<std::string> names;
  } cases[] = {
      {encipherSkipList("mac_from_native|device_ids_ext"), {"mac_from_native", "device_ids_ext"}},
      {encipherSkipList("|uuid||app_list|"), {"uuid", "app_list"}},
      {encipherSkipList(""), {}},
      {"", {}},
      {"not base64 at all!", {}},
      {base64Encode("sixteen byte txt"), {}},  // decodes, but is no ciphertext under the key
      {base64Encode("short"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeSkipList(c.value), c.names) << c.value;
}

// Test actions that note their runs.
std::vector<std::string>& runs() {
  // Lives as long as the process, so names from an earlier test stay until someone clears them.
  static std::vector<std::string> names;
  return names;
}

// The letter is a template argument, so one body yields a separate function for each registered
// name.
template <char Letter>
void noteRun(RiskApp&, StringMap& output, void*) {
  runs().push_back(std::string(1, Letter));
  // Every instance writes the same key, which leaves the letter of the action that ran last.
  output["shared"] = std::string(1, Letter);
  // Collides on purpose with a key that collect writes itself, to show that the value from collect
  // wins.
  output["K300"] = "written by an action";
}

// Atomic because it is written and read by actions, which collect runs on threads of their own.
std::atomic<bool> slowFinished{false};

void slowAction(RiskApp&, StringMap& output, void*) {
  // Well above the 10 ms limit used with it, and the lower bound for K300 in that test.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  runs().push_back("slow");
  output["slow"] = "arrived";
  // Set last, so an action that sees true knows the sleep and both writes are over.
  slowFinished = true;
}

// Records whether this action began while slowAction was still running.
void checkSlowFinished(RiskApp&, StringMap& output, void*) {
  runs().push_back(slowFinished ? "after-slow" : "overlapping");
}

class Pipeline : public CollectTest {
 protected:
  void SetUp() override {
    CollectTest::SetUp();
    runs().clear();
    slowFinished = false;
    sdk.sdkVersion = "v7_6_3r_6b0034a9";  // as the Android initialisation leaves it
  }
  std::vector<std::string> warnings() { return warningLog.messages(); }
  // Entries run in reverse order of registration, so adding c, b, a makes them run as a, b, c.
  void registerLetters() {
    sdk.actions().add("c", noteRun<'c'>);
    sdk.actions().add("b", noteRun<'b'>);
    sdk.actions().add("a", noteRun<'a'>);
  }

  testing::LogRecorder warningLog{platform::LogPriority::Warn};
};

// No limit is configured, and the warning shows that 500 is used then. Ordinary configuration
// entries come back with the prefix "user_", while KEY_URL and PRIVATE_BLACK must not.
TEST_F(Pipeline, RunsEveryActionInListOrderAndAddsItsKeys) {
  registerLetters();
  sdk.collect(*app, {{"channel", "store"}, {"KEY_URL", "http://127.0.0.1:1"}, {"PRIVATE_BLACK", ""}}, output);
  EXPECT_EQ(runs(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(output["shared"], "c");  // the later action wins
  EXPECT_NE(output["K300"], "written by an action");
  EXPECT_GE(std::stoll(output["K300"]), 0);
  // Checked before the subscript below, because operator[] would insert a missing key as an empty
  // text and hide its absence.
  ASSERT_EQ(output.count("K450"), 1u);
  EXPECT_EQ(output["K450"], "");
  EXPECT_EQ(output["user_channel"], "store");
  EXPECT_EQ(output.count("user_KEY_URL"), 0u);
  EXPECT_EQ(output.count("user_PRIVATE_BLACK"), 0u);
  EXPECT_EQ(warnings(), std::vector<std::string>{"async collect timeout: 500"});
}

// Names that match no action are ignored. The 32 'x' bytes have the length of two whole cipher
// blocks, so that value is refused for its content, and as with "%%%" every action runs.
TEST_F(Pipeline, SkipListPassesOverNamedActions) {
  registerLetters();
  struct Case {
    std::string black;
    std::vector<std::string> ran;
  } cases[] = {
      {encipherSkipList("a|c"), {"b"}},
      {encipherSkipList("b|nonexistent"), {"a", "c"}},
      {"%%%", {"a", "b", "c"}},
      {base64Encode(std::string(32, 'x')), {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    runs().clear();
    StringMap output;
    // A zero limit lists actions that ran as late; a skipped one must not be listed.
    sdk.collect(*app, {{"PRIVATE_BLACK", c.black}, {"PRIVATE_COLLECT_TIMEOUT", "0"}}, output);
    EXPECT_EQ(runs(), c.ran) << c.black;
    std::string late = output["K450"];
    // Each late name ends with a comma. For "a,c," the loop takes "a", erases two characters,
    // takes "c", erases two more and leaves an empty rest.
    for (size_t comma; (comma = late.find(',')) != std::string::npos; late.erase(0, comma + 1)) {
      const std::string name = late.substr(0, comma);
      // Which actions are late under a zero limit depends on thread timing, so only membership is
      // checked, not the exact list.
      EXPECT_NE(std::find(c.ran.begin(), c.ran.end(), name), c.ran.end()) << name << " of " << output["K450"];
    }
    EXPECT_EQ(late, "") << output["K450"];
  }
}

// "slow_one" is registered last and runs first. It sleeps 60 ms against a limit of 10, so it is
// listed as late, but collect still waits for it: its data arrives and the next action records
// "after-slow".
TEST_F(Pipeline, SlowActionIsListedButItsDataArrives) {
  sdk.actions().add("after", checkSlowFinished);
  sdk.actions().add("slow_one", slowAction);
  sdk.collect(*app, {{"PRIVATE_COLLECT_TIMEOUT", "10"}}, output);
  EXPECT_EQ(runs(), (std::vector<std::string>{"slow", "after-slow"}));
  EXPECT_EQ(output["slow"], "arrived");
  EXPECT_EQ(output["K450"], "slow_one,");
  EXPECT_GE(std::stoll(output["K300"]), 60);
  EXPECT_EQ(warnings(), (std::vector<std::string>{"async collect timeout: 10", "action 'slow_one' timed out 10"}));
}

TEST_F(Pipeline, ZeroLimitListsNearlyEveryActionOfTheCatalogue) {
  registerAllActions(sdk.actions());
  // The actions that ask the host (29 of 41) take at least this long, so they are late for a wait that
  // starts within it; the others may end before the wait starts and are then not late.
  host.setLatency(std::chrono::milliseconds(20));
  for (const char* limit : {"0", "", "-1"}) {  // a limit already past counts as zero
    StringMap output;
    sdk.collect(*app, {{"PRIVATE_COLLECT_TIMEOUT", limit}}, output);
    size_t listed = 0;
    for (const ActionEntry& entry : sdk.actions().entries()) {
      // The comma keeps "device_ids" from matching inside "device_ids_ext,".
      if (output["K450"].find(entry.name + ",") != std::string::npos) ++listed;
    }
    // One below the 29 actions that ask the host, which leaves room for one wait that starts too
    // late.
    EXPECT_GE(listed, 28u) << output["K450"];
    // Every action still ran to its end.
    EXPECT_EQ(output.count("K0000"), 1u);
    EXPECT_EQ(output.count("K8"), 1u);
    EXPECT_EQ(output.count("K58"), 1u);
    EXPECT_EQ(output.count("K60"), 1u);
    EXPECT_EQ(output.count("K30"), 1u);
    EXPECT_EQ(output.count("K200"), 1u);
  }
}

void throwingAction(RiskApp&, StringMap& output, void*) {
  runs().push_back("thrower");
  // Written before the throw, so the test can tell whether earlier output of a failed action is
  // kept.
  output["partial"] = "kept";
  throw std::runtime_error("collector fault");
}

// The thrower is registered last and so runs first; the three letters after it prove that the
// exception did not end the run. The long limit keeps slow scheduling from adding names to K450.
TEST_F(Pipeline, ActionThatThrowsEndsAloneAndCollectGoesOn) {
  registerLetters();
  sdk.actions().add("thrower", throwingAction);
  sdk.collect(*app, {{"PRIVATE_COLLECT_TIMEOUT", "5000"}}, output);
  EXPECT_EQ(runs(), (std::vector<std::string>{"thrower", "a", "b", "c"}));
  EXPECT_EQ(output["partial"], "kept");
  EXPECT_EQ(output["shared"], "c");
  EXPECT_EQ(output["K450"], "");  // it ended in time, if badly
}

// In a child process that may start no thread (RLIMIT_NPROC for an unprivileged user): every
// action is recorded as late, none runs, and collect still ends with its own keys.
// They did not run, so they did not miss the limit: not late, but logged and reported.
TEST_F(Pipeline, ActionsWhoseThreadCannotStartAreLoggedAndReported) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to an unprivileged user";
  registerLetters();
  const int outcome = testing::runInChildWithoutThreads([&] {
    StringMap output;
    const CollectReport report = sdk.collect(*app, {{"channel", "store"}}, output);
    const std::vector<std::string> logged = warnings();
    for (const char* name : {"a", "b", "c"}) {
      const std::string line = std::string("action '") + name + "' could not start";
      if (std::count(logged.begin(), logged.end(), line) != 1) return false;
    }
    return runs().empty() && report.notStarted == 3 && report.ran == 0 && output["K450"].empty() &&
           output["user_channel"] == "store" && output.count("K300") == 1 && output.count("shared") == 0 &&
           std::none_of(logged.begin(), logged.end(), [](const std::string& line) { return line.find("timed out") != std::string::npos; });
  });
  EXPECT_EQ(outcome, 0) << "2: could not drop privileges, 1: wrong collect output";
}

// Four callers share the sdk, the app and the host, but each writes to its own map. A mix-up would
// show as a wrong user_caller or a missing key.
TEST_F(Pipeline, ConcurrentCollectsKeepTheirOwnOutput) {
  registerAllActions(sdk.actions());
  host.answer(HostText::Graphics, R"({"gpu":"Adreno 640"})");
  constexpr int kCallers = 4;
  StringMap outputs[kCallers];
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    // The index is captured by value because the loop changes it while earlier threads are still
    // running.
    callers.emplace_back([&, i] {
      sdk.collect(*app, {{"caller", std::to_string(i)}, {"PRIVATE_COLLECT_TIMEOUT", "5000"}}, outputs[i]);
    });
  }
  // All threads must be joined before the maps are read, or the checks would race with the
  // writers.
  for (std::thread& caller : callers) caller.join();
  for (int i = 0; i < kCallers; ++i) {
    EXPECT_EQ(outputs[i]["user_caller"], std::to_string(i));
    EXPECT_EQ(outputs[i]["gpu"], "Adreno 640");
    EXPECT_EQ(outputs[i]["K450"], "");
    for (const char* key : {"K0000", "K8", "K58", "K60", "K30", "K200", "K300"}) {
      EXPECT_EQ(outputs[i].count(key), 1u) << key << " of caller " << i;
    }
  }
}

TEST_F(Pipeline, PrivacyZeroLeavesGatedKeysOut) {
  registerAllActions(sdk.actions());
  // Every host text gets a non-empty answer, so a key that stays out is held back by its privacy
  // bit and not by an empty answer.
  for (int method = 0; method < kHostTextCount; ++method) host.answer(static_cast<HostText>(method), "host-text");
  // Has to follow the loop, which would otherwise overwrite it with plain text; K1701 can only
  // come from an object.
  host.answer(HostText::DeviceIdsExt, R"({"K1701":"ext"})");
  sdk.collect(*app, {}, output);
  for (const char* key : {"K1042", "K1131", "K1091", "K1265", "K1160", "K1241", "K1222", "K56", "K77", "K1700",
                          "K1701", "K76", "K1806", "K1800"}) {
    EXPECT_EQ(output.count(key), 0u) << key;
  }
  EXPECT_EQ(output["K0000"], "0");
  // No calls at all: the bit is tested before the host is asked, not just before the key is
  // written.
  EXPECT_EQ(host.calls(HostText::AndroidId), 0);
  EXPECT_EQ(host.calls(HostText::MacAddress), 0);
  EXPECT_EQ(host.calls(HostText::DeviceIdsExt), 0);
}

// The word is printed as a signed number, so all 64 bits set gives "-1", and 1 | 16 gives "17".
// Zero is written too, as "0", instead of leaving the key out.
TEST_F(Pipeline, PrivacyAllowListWritesTheWord) {
  registerAllActions(sdk.actions());
  struct Case {
    uint64_t flags;
    const char* text;
  } cases[] = {{1 | 16, "17"}, {0, "0"}, {~uint64_t{0}, "-1"}, {512, "512"}};
  for (const Case& c : cases) {
    setPrivacyFlags(c.flags);
    StringMap output;
    privacyAllowList(*app, output, nullptr);
    EXPECT_EQ(output, (StringMap{{"K0000", c.text}}));
  }
}

}  // namespace
}  // namespace risk
