/*
 * Runs the app-level actions against a scripted host and checks the exact keys they write: the
 * installation identifier, host texts, risk relays and event history. Most tests use the in-memory
 * SDK of the shared fixture. Persistence of the identifier is tested with the real local store in
 * forked processes, since a second call in one process could not prove that the value reached the
 * disk.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>

#include "collect/actions.h"
#include "collect/installation_id.h"
#include "core/stored_names.h"
#include "collect_test_support.h"
#include "checks/code_names.h"
#include "store/local_store.h"
#include "store/store_site.h"

namespace risk {
namespace {

using testing::CollectTest;
using testing::TempTree;

bool isVersion4Uuid(const std::string& text) {
  // The third group must start with the version digit 4 and the fourth with 8, 9, a or b, the
  // variant bits 10. Upper-case digits are refused, and regex_match wants the whole text to fit,
  // so extra characters fail too.
  static const std::regex pattern("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(text, pattern);
}

TEST(InstallationId, RandomTextsAreVersion4AndDiffer) {
  const std::string first = randomUuidText();
  EXPECT_TRUE(isVersion4Uuid(first)) << first;
  EXPECT_NE(first, randomUuidText());
}

class AppActions : public CollectTest {};

TEST_F(AppActions, UuidIsMadeOnceAndKept) {
  installationUuid(*app, output, nullptr);
  const std::string first = output["K58"];
  EXPECT_TRUE(isVersion4Uuid(first)) << first;
  EXPECT_EQ(sdk.getValue(kInstallationIdName), first);
  // A second map keeps the first answer out of sight: the equal value can only come from what the
  // SDK has kept.
  StringMap again;
  installationUuid(*app, again, nullptr);
  EXPECT_EQ(again["K58"], first);
}

TEST_F(AppActions, UuidTakesTheStoredIdentifier) {
  // The text is no UUID on purpose: a stored identifier is passed on as it stands and is not
  // replaced for having another form.
  sdk.setValue(kInstallationIdName, "server-issued-identifier");  // as a token reply leaves it
  installationUuid(*app, output, nullptr);
  EXPECT_EQ(output["K58"], "server-issued-identifier");
}

// The identifier through the real local store, in a process of its own.
class StoreSdk : public testing::MemorySdk {
 public:
  // Both overrides go straight to the store, so this SDK adds no locking or copy of its own,
  // unlike the in-memory one.
  std::string loadValue(const std::string& name) override { return store_.getEntry(name); }
  void saveValue(const std::string& name, const std::string& value) override { store_.putEntry(name, value); }

 private:
  LocalStore store_;
};

std::string identifierInChildProcess(const std::string& dataDirectory) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    // The site is handed over by pointer and must outlive the action. It does, because the child
    // leaves through _exit while this scope is still open; that also keeps the child from
    // returning into the test runner.
    StoreSite site{"com.example.shop", dataDirectory};
    substituteStoreSiteForTesting(&site);
    testing::FakeHost host;
    StoreSdk sdk;
    RiskApp app("app-key", &sdk);
    StringMap output;
    installationUuid(app, output, nullptr);
    const std::string id = output["K58"];
    const bool written = ::write(pipeEnds[1], id.data(), id.size()) == static_cast<ssize_t>(id.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  // Reading ends at end of file, which comes once every write end is closed. The parent therefore
  // closes its own copy first; otherwise the loop would wait forever.
  std::string id;
  char buffer[64];
  ssize_t count;
  while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) id.append(buffer, static_cast<size_t>(count));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // An exit code other than 0 means a short or failed write. The fixed text then fails the UUID
  // check on the first call and the comparison on the second.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? id : "child failed";
}

TEST(InstallationIdStore, SurvivesIntoTheNextProcess) {
  TempTree data;
  const std::string first = identifierInChildProcess(data.root());
  EXPECT_TRUE(isVersion4Uuid(first)) << first;
  EXPECT_EQ(identifierInChildProcess(data.root()), first);
  // Another data directory stands for another installation, so the identifier must come from the
  // store and not from something both processes share.
  TempTree otherInstallation;
  EXPECT_NE(identifierInChildProcess(otherInstallation.root()), first);
}

TEST_F(AppActions, SdkVersionAndHostTexts) {
  sdk.sdkVersion = "v7_6_3r_6b0034a9";
  host.answer(HostText::AppInfo, R"({"K2001":"com.example.shop","K2002":1024})");
  host.answer(HostText::AppList, "com.example.a,com.example.b");
  host.answer(HostText::SigningDigest, "9f86d081884c7d659a2feaa0c55ad015");
  host.answer(HostText::Accessibility, R"({"K2100":"com.example.reader/.Service"})");
  // An empty answer must leave no key at all. The number K2002 above is dropped as well, since
  // merging takes string members.
  host.answer(HostText::UserAgent, "");
  for (Action action : {sdkVersionInfo, appInfo, appList, appSignMd5, accessibilityList, userAgent}) {
    action(*app, output, nullptr);
  }
  EXPECT_EQ(output, (StringMap{{"K8", "v7_6_3r_6b0034a9"},
                               {"K2001", "com.example.shop"},
                               {"K1", "com.example.a,com.example.b"},
                               {"K7", "9f86d081884c7d659a2feaa0c55ad015"},
                               {"K2100", "com.example.reader/.Service"}}));
}

TEST_F(AppActions, RiskRelaysAndEventHistory) {
  host.answer(HostText::FakeLocation, "true");
  host.answer(HostText::AutomationDriver, R"({"K329":"1"})");
  host.answer(HostText::RiskApps, R"({"K330":"com.example.tool"})");
  // With no events recorded yet, injectFrame and eventHistory write nothing, so K139, K350 and
  // K133 are missing from the expected map.
  for (Action action : {detectFakeLocation, detectSelenium, riskApp, injectFrame, eventHistory}) {
    action(*app, output, nullptr);
  }
  EXPECT_EQ(output, (StringMap{{"K328", "true"}, {"K329", "1"}, {"K330", "com.example.tool"}}));
  sdk.eventList().addEvent(1, 17, "probe");
  StringMap withEvents;
  eventHistory(*app, withEvents, nullptr);
  EXPECT_EQ(withEvents["K350"], sdk.eventList().historyJson());
  EXPECT_NE(withEvents["K350"].find("\"event\": 1"), std::string::npos);
  EXPECT_EQ(withEvents["K133"], "8");  // the debugging risk code
}

TEST_F(AppActions, InjectFrameJoinsReportedNames) {
  // Events are added with type 6 before type 5, while the expected text is built from a sorted
  // set. The joined names must thus follow their sort order and not the order of arrival.
  sdk.eventList().addEvent(6, 3, "dump");
  sdk.eventList().addEvent(5, 38, "inject");
  injectFrame(*app, output, nullptr);
  const std::set<std::string> names = {frameworkShortName(5, 38), frameworkShortName(6, 3)};
  const std::string expected = *names.begin() + "|" + *names.rbegin();
  EXPECT_EQ(output, (StringMap{{"K139", expected}}));
}

}  // namespace
}  // namespace risk
