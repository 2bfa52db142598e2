#include "situation/situation_facts.h"

#include "checks/screen_tool.h"
#include "collect/identifier_caches.h"
#include "core/risk_app.h"
#include "core/risk_sdk.h"
#include "events/event_list.h"
#include "hostapi/host_bridge.h"
#include "platform/system_properties.h"
#include "situation/json_members.h"

namespace risk {
namespace {

std::string property(const char* name) {
  std::string value;
  platform::readPropertyValue(name, value);
  return value;
}

std::string host(HostText method) { return hostBridge().text(method); }

// A verdict the host gives as any text: only its presence counts.
std::string hostFlag(HostText method) { return host(method).empty() ? "" : "true"; }

EventList* eventsOf(RiskApp& app) { return app.sdk().events(); }

}  // namespace

std::string readFact(RiskApp& app, Fact fact) {
  switch (fact) {
    case Fact::AndroidId: return cachedAndroidId();
    case Fact::MacAddress: return cachedMacAddress();
    case Fact::ProxyVerdict: return host(HostText::ProxyVerdict);
    case Fact::VpnVerdict: return host(HostText::VpnVerdict);
    case Fact::DeviceModel: return property("ro.product.model");
    case Fact::Brand: return property("ro.product.brand");
    case Fact::Debuggable: return property("ro.debuggable");
    case Fact::BuildFingerprint: return host(HostText::BuildFingerprint);
    case Fact::SdkVersion: return app.sdk().sdkVersion;
    case Fact::UserAgent: return host(HostText::UserAgent);
    case Fact::Frameworks: return eventsOf(app) != nullptr ? eventsOf(app)->frameworkNames() : "";
    case Fact::AdbDebug: return host(HostText::AdbDebug);
    case Fact::ScreenTool: return findScreenTool().empty() ? "" : "true";
    case Fact::CloudPhone: return hostFlag(HostText::CloudPhone);
    case Fact::CloudSimulator: return hostFlag(HostText::CloudSimulator);
    case Fact::GroupControl: return hostFlag(HostText::GroupControl);
    case Fact::VirtualApp: return host(HostText::VirtualApp);
    case Fact::Charging: return host(HostText::Charging);
    case Fact::Fasten: return hostFlag(HostText::Fasten);
    case Fact::FakeLocation: return host(HostText::FakeLocation);
    case Fact::ApkDebuggable: return host(HostText::ApkDebuggable);
  }
  return "";
}

namespace {

template <typename Members>
void putFactsInto(RiskApp& app, const FactMember* members, size_t count, Members& object) {
  for (size_t i = 0; i < count; ++i) putMember(object, members[i].key, readFact(app, members[i].fact));
}

template <typename Members>
void putHostTextMembersInto(RiskApp& app, Members& object) {
  const std::string text = eventsOf(app) != nullptr ? eventsOf(app)->hostText() : "";
  if (text.empty()) {
    object.erase("K3211");
    object.erase("K3211-s");
    return;
  }
  putMember(object, "K3211", "true");
  putMember(object, "K3211-s", text);
}

template <typename Members>
void setRiskCodesInto(RiskApp& app, Members& object) {
  if (EventList* events = eventsOf(app)) events->copyRiskCodes(object);
}

}  // namespace

void putFacts(RiskApp& app, const FactMember* members, size_t count, json::Value& object) {
  putFactsInto(app, members, count, object);
}
void putFacts(RiskApp& app, const FactMember* members, size_t count, StringMap& object) {
  putFactsInto(app, members, count, object);
}
void putHostTextMembers(RiskApp& app, json::Value& object) { putHostTextMembersInto(app, object); }
void putHostTextMembers(RiskApp& app, StringMap& object) { putHostTextMembersInto(app, object); }
void setRiskCodes(RiskApp& app, json::Value& object) { setRiskCodesInto(app, object); }
void setRiskCodes(RiskApp& app, StringMap& object) { setRiskCodesInto(app, object); }

std::string eventHistory(RiskApp& app) {
  EventList* events = eventsOf(app);
  return events != nullptr ? events->historyJson() : "";
}

bool callWithinFiveMinutes(RiskApp& app) {
  EventList* events = eventsOf(app);
  return events != nullptr && events->callWithinFiveMinutes();
}

std::string sceneName(RiskApp& app) {
  std::string scene = app.getAppValue("Scene");
  return scene.empty() ? "default" : scene;
}

}  // namespace risk
