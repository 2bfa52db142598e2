#include "android/android_risk_sdk.h"

#include <string>

#include "android/android_risk_app.h"
#include "checks/environment_checks.h"
#include "checks/code_names.h"
#include "collect/actions.h"
#include "events/android_event_list.h"
#include "events/report_queue.h"
#include "hostapi/runtime_context.h"
#include "platform/system.h"
#include "platform/system_properties.h"

namespace risk {

AndroidRiskSdk::AndroidRiskSdk() = default;

// Reports in progress read the store: they end before it goes.
AndroidRiskSdk::~AndroidRiskSdk() { stopReports(); }

RiskApp* AndroidRiskSdk::createApp(const std::string& appKey) { return new AndroidRiskApp(appKey, this); }

std::unique_ptr<EventList> AndroidRiskSdk::createEventList() {
  return std::make_unique<AndroidEventList>(this, &frameworkShortName);
}

void AndroidRiskSdk::setUp() {
  RiskSdk::setUp();
  registerAllActions(actions());
}

std::string AndroidRiskSdk::loadValue(const std::string& name) { return store_.getEntry(name); }

void AndroidRiskSdk::saveValue(const std::string& name, const std::string& value) { store_.putEntry(name, value); }

std::string AndroidRiskSdk::loadOrCreateValue(const std::string& name, const std::function<std::string()>& make) {
  return store_.getOrCreateEntry(name, make);
}

void AndroidRiskSdk::saveValues(const std::vector<std::pair<std::string, std::string>>& values) {
  store_.putEntries(values);
}

bool AndroidRiskSdk::storeGeneration(uint64_t& generation) {
  generation = store_.generation();
  return true;
}

std::vector<std::string> AndroidRiskSdk::loadValues(const std::vector<std::string>& names) {
  return store_.getEntries(names);
}

std::unique_ptr<PostReply> AndroidRiskSdk::postRequest(const std::string& url, const ByteString& body) {
  return hostBridge().post(url, body);
}

void AndroidRiskSdk::initAndroid() {
  // Only an object whose runtime context was set up receives the events: a failed one is deleted.
  setEventConsumer(events());
  startReportQueue();
  sdkVersion = RISK_SDK_VERSION;
  packageName = runtimeContext().packageName;
  hostNumber = hostBridge().number();
  hostString = hostBridge().text(HostText::HostString);
  apiLevelText = std::to_string(platform::apiLevel());
  osType = 0;
  platform::markDumpable();
  startEnvironmentChecks();
}

}  // namespace risk
