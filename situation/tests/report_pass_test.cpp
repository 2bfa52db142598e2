// One report pass against a scripted server: the address rules, what is posted, the stored
// bookkeeping and what the host is handed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "container/container.h"
#include "crypto/cipher_scheme.h"
#include "situation/report_bookkeeping.h"
#include "situation/report_pass.h"
#include "situation/tests/situation_fakes.h"

namespace risk {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using namespace risk::situationtest;

TEST(SituationUrl, SchemeAndHostGetThePathOthersAreKept) {
  const std::string base = "https://base.example";
  struct Case {
    const char* setting;  // null: absent
    std::string url;
  } cases[] = {
      {nullptr, base + "/udid/sa-m"},
      {"", base + "/udid/sa-m"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/udid/sa-m"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
      {"http://127.0.0.1:8080/reports/in", "http://127.0.0.1:8080/reports/in"},
      {"host:8080/reports", "host:8080/reports"},
  };
  for (const Case& c : cases) {
    StringMap parameters;
    if (c.setting != nullptr) parameters["KEY_SITUATION_URL"] = c.setting;
    EXPECT_EQ(situationUrl(parameters, base), c.url) << (c.setting ? c.setting : "(absent)");
  }
}

TEST(ErrorCount, CountsUnansweredReportsAndSaturates) {
  struct Case {
    const char* stored;
    bool answered;
    const char* next;
  } cases[] = {
      {"", false, "1"},
      {"", true, "0"},
      {"7", false, "8"},
      {"7", true, "0"},
      {"12abc", false, "13"},
      {"abc", false, "1"},
      {"-3", false, "1"},
      {"2147483646", false, "2147483647"},
      {"2147483647", false, "2147483647"},
      {"4294967297", false, "2147483647"},
      {"99999999999999999999999", false, "2147483647"},
  };
  for (const Case& c : cases) EXPECT_EQ(nextErrorCount(c.stored, c.answered), c.next) << c.stored;
}

class ReportPassTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(device.ready()); }

  // A server that answers `answer` to reports and records the documents it deciphered.
  void answerReports(const std::string& answer, bool legacy = true) {
    sdk.respondWith([this, answer, legacy](const PostedRequest& request) -> std::unique_ptr<PostReply> {
      auto scheme = makeCipherScheme(legacy, app.appKey());
      documents.push_back(unpackContainer(scheme->decrypt(request.body)));
      if (answer.empty()) return nullptr;
      return enciphered(*scheme, answer);
    });
  }

  DeviceFixture device;
  LogRecorder logs;
  OrderedHost host;
  SituationSdk sdk;
  SituationApp app{"report-app", &sdk};
  StringMap parameters{{"KEY_SITUATION_URL", "http://127.0.0.1:9"}};
  std::vector<std::string> documents;  // written by the responder, on the pass's thread
};

TEST_F(ReportPassTest, AnsweredAndUnansweredReports) {
  app.storeToken("server-token");
  answerReports("");
  const int64_t before = wallClockMs();
  runSituationReport(app, parameters);
  const int64_t after = wallClockMs();

  ASSERT_EQ(sdk.postCount(), 1u);
  EXPECT_THAT(sdk.posted()[0].url, StartsWith("http://127.0.0.1:9/udid/sa-m?sign="));
  ASSERT_EQ(documents.size(), 1u);
  json::Value first = parsed(documents[0]);
  EXPECT_EQ(first["devTag"], "server-token");
  EXPECT_EQ(first["last_fail_times"], "");
  EXPECT_EQ(first["last_report_time"], "");
  const int64_t attempted = std::stoll(app.getAppValue(kSituationUpTimeName));
  EXPECT_GE(attempted, before);
  EXPECT_LE(attempted, after);
  EXPECT_EQ(app.getAppValue(kSituationErrorCountName), "1");

  runSituationReport(app, parameters);
  EXPECT_EQ(parsed(documents[1])["last_fail_times"], "1");
  EXPECT_EQ(parsed(documents[1])["last_report_time"], std::to_string(attempted));
  EXPECT_EQ(app.getAppValue(kSituationErrorCountName), "2");

  answerReports(R"({"status":0})");
  runSituationReport(app, parameters);
  EXPECT_EQ(parsed(documents[2])["K3001"], "2");
  EXPECT_EQ(app.getAppValue(kSituationErrorCountName), "0");
  EXPECT_THAT(app.delivered(), ElementsAre("", "", R"({"status":0})"));
  EXPECT_EQ(logs.count("QVSituation request_str empty"), 0);
}

TEST_F(ReportPassTest, SavedCountAtItsLargestStaysThere) {
  app.setAppValue(kSituationErrorCountName, "2147483647");
  answerReports("");
  runSituationReport(app, parameters);
  EXPECT_EQ(app.getAppValue(kSituationErrorCountName), "2147483647");
}

TEST_F(ReportPassTest, GuoMiSchemeAndNoUsableToken) {
  parameters["KEY_MANAGER_ALGORITHM"] = "gm";
  answerReports("ok", false);
  runSituationReport(app, parameters);
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_FALSE(parsed(documents[0]).contains("devTag"));
  EXPECT_THAT(sdk.posted()[0].url, ::testing::EndsWith("&alg=gm"));
  EXPECT_EQ(logs.count("degrade token detected"), 1);
  EXPECT_EQ(sdk.postCount(), 1u) << "only the report: the token is never asked of the server";
  EXPECT_THAT(app.delivered(), ElementsAre("ok"));
}

// The base context builds no document: the empty text is logged and still sent.
TEST_F(ReportPassTest, EmptyDocumentIsStillSent) {
  tokentest::FakeApp plain("report-app", &sdk);
  answerReports("answer");
  runSituationReport(plain, parameters);
  EXPECT_EQ(logs.count("QVSituation request_str empty"), 1);
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0], "");
  EXPECT_EQ(plain.getAppValue(kSituationErrorCountName), "0");
}

}  // namespace
}  // namespace risk
