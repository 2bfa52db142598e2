#include "situation/snapshot.h"

#include "common/wall_clock.h"
#include "core/options.h"
#include "core/risk_app.h"
#include "core/risk_sdk.h"
#include "core/token_flow.h"
#include "crypto/aes.h"
#include "crypto/digest.h"
#include "crypto/encoding.h"
#include "situation/json_members.h"
#include "situation/report_bookkeeping.h"
#include "situation/situation_facts.h"

namespace risk {
namespace {

// Before the host text's members.
constexpr FactMember kDeviceFacts[] = {
    {"K56", Fact::AndroidId},
    {"K77", Fact::MacAddress},
    {"K13", Fact::BuildFingerprint},
    {"K70", Fact::ProxyVerdict},
    {"K72", Fact::VpnVerdict},
    {"K18", Fact::DeviceModel},
    {"K19", Fact::Brand},
    {"K137", Fact::Debuggable},
    {"K8", Fact::SdkVersion},
    {"K100", Fact::UserAgent},
    {"K139", Fact::Frameworks},
    {"K320", Fact::AdbDebug},
    {"K321", Fact::ScreenTool},
};

// After them.
constexpr FactMember kHostVerdicts[] = {
    {"K322", Fact::CloudPhone},
    {"K323", Fact::CloudSimulator},
    {"K324", Fact::GroupControl},
    {"K325", Fact::VirtualApp},
    {"K326", Fact::Charging},
    {"K327", Fact::Fasten},
    {"K328", Fact::FakeLocation},
    {"K329", Fact::ApkDebuggable},
};

void setUserParameters(const StringMap& parameters, StringMap& object) {
  for (const auto& [name, value] : parameters) {
    if (!isSettingKey(name)) setMember(object, "user_" + name, value);
  }
}

}  // namespace

std::string snapshotPlaintext(const StringMap& members) {
  size_t size = 2;
  for (const auto& [key, value] : members) size += key.size() + value.size() + 8;
  std::string text;
  text.reserve(size + size / 8);
  text += '{';
  for (const auto& [key, value] : members) {
    if (text.size() > 1) text += ", ";
    json::appendQuoted(key, text);
    text += ": ";
    json::appendQuoted(value, text);
  }
  text += '}';
  return text;
}

void fillSnapshot(RiskApp& app, const StringMap& parameters, StringMap& object) {
  const TokenRecord token = obtainToken(app, parameters, true);
  if (isUsable(token) || token.kind == TokenKind::Local) setMember(object, "devTag", token.token);
  setMember(object, "timestamp", std::to_string(wallClockMs()));
  setMember(object, "K3000", sceneName(app));
  setUserParameters(parameters, object);
  setMember(object, "K3002", app.getAppValue(kSituationUpTimeName));
  setMember(object, "os_type", std::to_string(app.sdk().osType));
  putFacts(app, kDeviceFacts, object);
  putHostTextMembers(app, object);
  putFacts(app, kHostVerdicts, object);
  putMember(object, "K350", eventHistory(app));
  setRiskCodes(app, object);
  if (callWithinFiveMinutes(app)) setMember(object, "K340", "1");
}

std::string sealSnapshot(RiskApp& app, const StringMap& pairs, const std::string& text) {
  StringMap snapshot;
  app.fillSituation(text, app.callParameters(pairs), snapshot);
  const ByteString key = md5Hex(app.appKey() + text + app.appKey());
  const ByteString sealed = AES_ECB_Encrypt_pkcs7padding(reinterpret_cast<const uint8_t*>(key.data()), key.size(),
                                                         snapshotPlaintext(snapshot));
  return base64Encode(sealed);
}

}  // namespace risk
