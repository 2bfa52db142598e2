// The situation report document: its members, the put and set rules, the host's objects, the
// event list's facts and the bookkeeping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/token_flow.h"
#include "hostapi/privacy_flags.h"
#include "situation/report_bookkeeping.h"
#include "situation/tests/situation_fakes.h"

namespace risk {
namespace {

using ::testing::ElementsAre;
using namespace risk::situationtest;

TokenRecord usableToken(const std::string& text) {
  return TokenRecord{TokenKind::Server, text, wallClockMs() + 60000};
}

class SituationDocumentTest : public ::testing::Test {
 protected:
  json::Value document(const TokenRecord& token = usableToken("server-token")) {
    return parsed(situationDocument(app, token));
  }
  void addEvent(uint32_t type, uint32_t code, const char* text) { sdk.events()->addEvent(type, code, text); }

  void SetUp() override { ASSERT_TRUE(device.ready()); }

  DeviceFixture device;
  LogRecorder logs;
  OrderedHost host;
  SituationSdk sdk;
  SituationApp app{"situation-app", &sdk};
};

TEST_F(SituationDocumentTest, FreshInstallWithoutEventsOrHostAnswers) {
  setPrivacyFlags(0);
  json::Value members = document();
  EXPECT_EQ(members, json::Value({{"os_type", "0"},
                                  {"devTag", "server-token"},
                                  {"version", "v7_6_3r_6b0034a9"},
                                  {"scene", "default"},
                                  {"last_report_time", ""},
                                  {"last_fail_times", ""},
                                  {"K3001", ""},
                                  {"K3002", ""},
                                  {"is_active", "true"}}));
  EXPECT_EQ(logs.count("degrade token detected"), 0);
}

TEST_F(SituationDocumentTest, TokenThatIsNotUsableIsLeftOutAndLogged) {
  const TokenRecord notUsable[] = {
      {TokenKind::Local, "local!token", 0},
      {TokenKind::Server, "expired", wallClockMs() - 1},
      {TokenKind::Server, "", wallClockMs() + 60000},
      {TokenKind::None, "", 0},
  };
  for (const TokenRecord& token : notUsable) {
    EXPECT_FALSE(document(token).contains("devTag")) << token.token;
  }
  EXPECT_EQ(logs.count("degrade token detected"), 4);
  EXPECT_EQ(document(TokenRecord{TokenKind::Stored, "stored-token", wallClockMs() + 60000})["devTag"], "stored-token");
}

TEST_F(SituationDocumentTest, HostAnswersUnderThePutRuleAndAsFlags) {
  struct Case {
    HostText method;
    const char* answer;
    const char* key;
    const char* expected;  // null: absent
  };
  const Case cases[] = {
      {HostText::ProxyVerdict, "proxy-on", "isProxy", "proxy-on"},
      {HostText::VpnVerdict, "null", "vpn", nullptr},
      {HostText::BuildFingerprint, "brand/product:13", "build_fingerprint", "brand/product:13"},
      {HostText::UserAgent, "", "http_agent", nullptr},
      {HostText::AdbDebug, "1", "isAdbDebug", "1"},
      {HostText::CloudPhone, "0", "isCloudPhone", "true"},
      {HostText::CloudSimulator, "", "isCloudSimulator", nullptr},
      {HostText::GroupControl, "null", "isGroupControl", "true"},
      {HostText::VirtualApp, "0", "isVirtualApp", "0"},
      {HostText::Charging, "null", "isBatteryCharge", nullptr},
      {HostText::Fasten, "yes", "isFasten", "true"},
      {HostText::FakeLocation, "false", "isSimulateGPS", "false"},
      {HostText::ApkDebuggable, "true", "isApkDebuggable", "true"},
      {HostText::InputDevices, "touch|keys", "K333", "touch|keys"},
  };
  for (const Case& c : cases) host.answer(c.method, c.answer);
  json::Value members = document();
  for (const Case& c : cases) {
    if (c.expected == nullptr) {
      EXPECT_FALSE(members.contains(c.key)) << c.key;
    } else {
      EXPECT_EQ(members.value(c.key, "(absent)"), c.expected) << c.key;
    }
  }
}

TEST_F(SituationDocumentTest, DeviceFactsFromPropertiesAndTheScreenCheck) {
  device.setProperties("ro.product.model=Pixel 7\nro.product.brand=google\nro.debuggable=1\n");
  device.setSocketPath("@scrcpy_1a2b");
  json::Value members = document();
  EXPECT_EQ(members["deviceType"], "Pixel 7");
  EXPECT_EQ(members["producer"], "google");
  EXPECT_EQ(members["isScreenRead"], "true");
  EXPECT_FALSE(members.contains("K137")) << "a snapshot member only";
}

TEST_F(SituationDocumentTest, IdentifiersFollowThePrivacyBits) {
  host.answer(HostText::AndroidId, "android-id-1");
  host.answer(HostText::MacAddress, "02:00:00:00:00:01");
  setPrivacyFlags(0);
  json::Value closed = document();
  EXPECT_FALSE(closed.contains("android_id"));
  EXPECT_FALSE(closed.contains("macAddress"));
  setPrivacyFlags(privacy::kAndroidId | privacy::kMac);
  json::Value open = document();
  setPrivacyFlags(0);
  EXPECT_EQ(open["android_id"], "android-id-1");
  EXPECT_EQ(open["macAddress"], "02:00:00:00:00:01");
}

TEST_F(SituationDocumentTest, HostObjectsKeepTheirTypesOrOnlyTheirStrings) {
  host.answer(HostText::RiskApps, R"({"riskApps": ["a.b", "c.d"], "count": 2, "root": true,
                                      "detail": {"x": null}, "vpn": "from-object", "scene": "overwritten"})");
  host.answer(HostText::Accessibility, R"({"services": "talkback", "enabled": 3, "flag": false, "empty": "",
                                          "none": "null", "is_active": "kept-from-host"})");
  host.answer(HostText::AutomationDriver, R"(["not", "an", "object"])");
  json::Value members = document();
  EXPECT_EQ(members["riskApps"], json::Value::array({"a.b", "c.d"}));
  EXPECT_EQ(members["count"], 2);
  EXPECT_EQ(members["root"], true);
  EXPECT_EQ(members["detail"], json::Value({{"x", nullptr}}));
  EXPECT_EQ(members["vpn"], "from-object") << "the host object is set over the members before it";
  EXPECT_EQ(members["scene"], "default") << "and under those after it";
  EXPECT_EQ(members["services"], "talkback");
  EXPECT_EQ(members["is_active"], "kept-from-host") << "strings of the later objects are put over them";
  for (const char* dropped : {"enabled", "flag", "empty", "none"}) EXPECT_FALSE(members.contains(dropped)) << dropped;
  EXPECT_FALSE(members.contains("not"));
}

TEST_F(SituationDocumentTest, HostTextMembersComeFromTheLatestHostTextOrAHostObject) {
  EXPECT_FALSE(document().contains("K3211"));
  host.answer(HostText::Accessibility, R"({"K3211": "from-host", "K3211-s": "object text"})");
  EXPECT_EQ(document()["K3211-s"], "object text") << "a later host object may supply them";
  host.answer(HostText::Accessibility, "");
  addEvent(EVENT_HOST, 3, "first text");
  addEvent(EVENT_HOST, 4, "latest text");
  json::Value members = document();
  EXPECT_EQ(members["K3211"], "true");
  EXPECT_EQ(members["K3211-s"], "latest text");
}

TEST_F(SituationDocumentTest, EventFactsRiskCodesAndHistory) {
  json::Value before = document();
  EXPECT_FALSE(before.contains("K350"));
  EXPECT_FALSE(before.contains("isPhoneCallWithinFM"));
  EXPECT_FALSE(before.contains("isFrameAttack"));

  addEvent(EVENT_HOOK, 2, "hook seen");
  addEvent(EVENT_ROOT, 1, "su");
  addEvent(EVENT_HOST, 1, "call");
  json::Value members = document();
  EXPECT_EQ(members["isFrameAttack"], "xposed");
  EXPECT_EQ(members["K131"], "6");
  EXPECT_EQ(members["K136"], "11");
  EXPECT_EQ(members["isPhoneCallWithinFM"], "1");
  json::Value history = parsed(members["K350"].get<std::string>());
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0]["msg"], "hook seen");
  EXPECT_EQ(history[2]["event"], 1000);
}

TEST_F(SituationDocumentTest, SceneAndBookkeepingAreTheStoredValues) {
  app.setAppValue("Scene", "checkout");
  app.setAppValue(kSituationUpTimeName, "1700000000000");
  app.setAppValue(kSituationErrorCountName, "2");
  json::Value members = document();
  EXPECT_EQ(members["scene"], "checkout");
  EXPECT_EQ(members["last_report_time"], "1700000000000");
  EXPECT_EQ(members["K3002"], "1700000000000");
  EXPECT_EQ(members["last_fail_times"], "2");
  EXPECT_EQ(members["K3001"], "2");
}

TEST_F(SituationDocumentTest, WrittenWithTheCompactWriter) {
  host.answer(HostText::RiskApps, R"({"b":1,"a":[true,"x"]})");
  const std::string text = situationDocument(app, usableToken("t"));
  EXPECT_EQ(text.rfind(R"({"K3001": "", "K3002": "", "a": [true, "x"], "b": 1, "devTag": "t", )", 0), 0u) << text;
}

TEST_F(SituationDocumentTest, HostIsAskedInTheTableOrder) {
  document();
  EXPECT_THAT(host.asked(),
              ElementsAre(HostText::ProxyVerdict, HostText::VpnVerdict, HostText::BuildFingerprint,
                          HostText::UserAgent, HostText::AdbDebug, HostText::CloudPhone,
                          HostText::CloudSimulator, HostText::GroupControl, HostText::VirtualApp,
                          HostText::Charging, HostText::Fasten, HostText::FakeLocation,
                          HostText::ApkDebuggable, HostText::RiskApps, HostText::Accessibility,
                          HostText::AutomationDriver, HostText::InputDevices));
}

}  // namespace
}  // namespace risk
