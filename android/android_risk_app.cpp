#include "android/android_risk_app.h"

#include "hostapi/host_attachment.h"
#include "hostapi/host_bridge.h"

namespace risk {

void AndroidRiskApp::reportSituation(std::unique_ptr<StringMap> parameters) {
  // Keeps the report thread attached across the report's several host calls.
  HostAttachment attachment;
  RiskApp::reportSituation(std::move(parameters));
}

void AndroidRiskApp::deliverSituation(const std::string& text) { hostBridge().deliverSituation(appKey(), text); }

void AndroidRiskApp::onRiskEvent(uint32_t type, uint32_t code, const char*) {
  hostBridge().deliverEvent(appKey(), static_cast<int32_t>(type), static_cast<int32_t>(code), "");
}

}  // namespace risk
