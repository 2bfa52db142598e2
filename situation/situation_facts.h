#pragma once
// The facts that the situation report and the snapshot share: each is read one way and put
// under each document's own key.
#include <cstddef>
#include <string>

#include "common/json.h"
#include "common/types.h"

namespace risk {

class RiskApp;

enum class Fact {
  AndroidId,         // the identifier collector's cached Android ID (privacy bit 64)
  MacAddress,        // the network collector's cached MAC address (privacy bit 16)
  ProxyVerdict,      // host "fd7fd33"
  VpnVerdict,        // host "f4bb4fd"
  DeviceModel,       // property "ro.product.model"
  Brand,             // property "ro.product.brand"
  Debuggable,        // property "ro.debuggable"
  BuildFingerprint,  // host "fee4375"
  SdkVersion,        // the SDK's version text
  UserAgent,         // host "f7404f8"
  Frameworks,        // the event list's framework names
  AdbDebug,          // host "f85b388"
  ScreenTool,        // "true" when the screen-control check finds a tool
  CloudPhone,        // "true" when host "fbabaa8" answers
  CloudSimulator,    // "true" when host "f4f0bb3" answers
  GroupControl,      // "true" when host "fb417f2" answers
  VirtualApp,        // host "f28933f"
  Charging,          // host "fa7a091"
  Fasten,            // "true" when host "f88e8c0" answers
  FakeLocation,      // host "f7188e1"
  ApkDebuggable,     // host "f815fea"
};

// A fact and the key it is put under. The key is held in place rather than pointed to: a
// table of pointers costs the library a relocation for each.
struct FactMember {
  char key[20];
  Fact fact;
};

// The fact's text; "" when its source gives nothing.
std::string readFact(RiskApp& app, Fact fact);

// Each for the report's JSON object and for the snapshot's members (all strings).

// Puts each fact under its key, in order.
void putFacts(RiskApp& app, const FactMember* members, size_t count, json::Value& object);
void putFacts(RiskApp& app, const FactMember* members, size_t count, StringMap& object);
template <size_t N, typename Members>
void putFacts(RiskApp& app, const FactMember (&members)[N], Members& object) {
  putFacts(app, members, N, object);
}

// "K3211" ("true") and "K3211-s" (the text) while the host has reported a text; both removed
// otherwise.
void putHostTextMembers(RiskApp& app, json::Value& object);
void putHostTextMembers(RiskApp& app, StringMap& object);
// The event list's risk codes, set as strings.
void setRiskCodes(RiskApp& app, json::Value& object);
void setRiskCodes(RiskApp& app, StringMap& object);
// The event list's history as a JSON array text; "" without events.
std::string eventHistory(RiskApp& app);
// A host phone call less than five minutes ago.
bool callWithinFiveMinutes(RiskApp& app);
// The stored "Scene", or "default".
std::string sceneName(RiskApp& app);

}  // namespace risk
