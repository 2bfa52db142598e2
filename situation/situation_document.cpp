#include "situation/situation_document.h"

#include "core/risk_app.h"
#include "core/risk_sdk.h"
#include "core/token_flow.h"
#include "hostapi/host_bridge.h"
#include "platform/log.h"
#include "situation/json_members.h"
#include "situation/report_bookkeeping.h"
#include "situation/situation_facts.h"

namespace risk {
namespace {

// Before the host text's members.
constexpr FactMember kDeviceFacts[] = {
    {"android_id", Fact::AndroidId},
    {"macAddress", Fact::MacAddress},
    {"isProxy", Fact::ProxyVerdict},
    {"vpn", Fact::VpnVerdict},
    {"deviceType", Fact::DeviceModel},
    {"producer", Fact::Brand},
    {"build_fingerprint", Fact::BuildFingerprint},
    {"version", Fact::SdkVersion},
    {"http_agent", Fact::UserAgent},
    {"isFrameAttack", Fact::Frameworks},
    {"isAdbDebug", Fact::AdbDebug},
    {"isScreenRead", Fact::ScreenTool},
};

// After them.
constexpr FactMember kHostVerdicts[] = {
    {"isCloudPhone", Fact::CloudPhone},
    {"isCloudSimulator", Fact::CloudSimulator},
    {"isGroupControl", Fact::GroupControl},
    {"isVirtualApp", Fact::VirtualApp},
    {"isBatteryCharge", Fact::Charging},
    {"isFasten", Fact::Fasten},
    {"isSimulateGPS", Fact::FakeLocation},
    {"isApkDebuggable", Fact::ApkDebuggable},
};

void setBookkeeping(RiskApp& app, json::Value& document) {
  const std::string lastReport = app.getAppValue(kSituationUpTimeName);
  const std::string failures = app.getAppValue(kSituationErrorCountName);
  setMember(document, "last_report_time", lastReport);
  setMember(document, "last_fail_times", failures);
  setMember(document, "K3001", failures);
  setMember(document, "K3002", lastReport);
}

}  // namespace

std::string situationDocument(RiskApp& app, const TokenRecord& token) {
  json::Value document = json::Value::object();
  setMember(document, "os_type", std::to_string(app.sdk().osType));
  if (isUsable(token)) {
    setMember(document, "devTag", token.token);
  } else {
    LOGE("degrade token detected");
  }
  if (callWithinFiveMinutes(app)) setMember(document, "isPhoneCallWithinFM", "1");
  putFacts(app, kDeviceFacts, document);
  putHostTextMembers(app, document);
  putFacts(app, kHostVerdicts, document);
  copyHostObject(document, hostBridge().text(HostText::RiskApps));
  setMember(document, "scene", sceneName(app));
  setBookkeeping(app, document);
  setMember(document, "is_active", "true");
  setRiskCodes(app, document);
  putHostStrings(document, hostBridge().text(HostText::Accessibility));
  putHostStrings(document, hostBridge().text(HostText::AutomationDriver));
  putMember(document, "K333", hostBridge().text(HostText::InputDevices));
  putMember(document, "K350", eventHistory(app));
  return json::dump(document);
}

}  // namespace risk
