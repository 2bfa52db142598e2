/*
 * Supplies the Android side of RiskSdk: its app and event objects, stored values, requests through
 * the host bridge, and the start-up sequence. setUp registers the actions that the collect
 * pipeline later runs, and initAndroid fills the fields describing the host and starts the
 * background work.
 */
#include <string>

#include "checks/environment_checks.h"
#include "collect/system_properties.h"
#include "core/risk_app.h"
#include "core/risk_sdk.h"
#include "core/runtime_context.h"
#include "events/event_list.h"
#include "events/report_queue.h"
#include "platform/log.h"
#include "platform/system.h"

namespace risk {

AndroidRiskSdk::AndroidRiskSdk() = default;

// Reports in progress read the store: they end before it goes.
AndroidRiskSdk::~AndroidRiskSdk() { stopReports(); }

RiskApp* AndroidRiskSdk::createApp(const std::string& appKey) { return new AndroidRiskApp(appKey, this); }

EventList* AndroidRiskSdk::createEventList() { return new AndroidEventList(this); }

void AndroidRiskSdk::setUp() {
  RiskSdk::setUp();
  registerAllActions(actions());
}

std::string AndroidRiskSdk::loadValue(const std::string& name) { return store_.getEntry(name); }

void AndroidRiskSdk::saveValue(const std::string& name, const std::string& value) { store_.putEntry(name, value); }

std::unique_ptr<PostReply> AndroidRiskSdk::postRequest(const std::string& url, const ByteString& body) {
  return hostBridge().post(url, body);
}

bool AndroidRiskSdk::initAndroid(JNIEnv* env, jobject context) {
  // Comes first because the lines below read the runtime context; on failure nothing after it has
  // been started or filled.
  if (!setUpRuntimeContext(env, context)) {
    LOGE("fail to da2_android_init");
    return false;
  }
  // Only an object whose set-up succeeded receives the events: a failed one is deleted.
  setEventConsumer(events());
  startReportQueue();
  sdkVersion = RISK_SDK_VERSION;
  packageName = runtimeContext().packageName;
  hostNumber = hostBridge().number();
  hostString = hostBridge().text(HostText::HostString);
  apiLevelText = std::to_string(apiLevel());
  osType = 0;
  platform::markDumpable();
  // Started last, so that the checks are handed an object whose fields above are already filled.
  startEnvironmentChecks(*this);
  return true;
}

}  // namespace risk
