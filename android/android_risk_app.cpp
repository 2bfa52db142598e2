#include "android/android_risk_app.h"

#include "hostapi/host_attachment.h"
#include "hostapi/host_bridge.h"
#include "situation/report_pass.h"
#include "situation/situation_document.h"
#include "situation/snapshot.h"

namespace risk {

void AndroidRiskApp::reportSituation(std::unique_ptr<StringMap> parameters) {
  // Keeps the report thread attached across the report's several host calls.
  HostAttachment attachment;
  if (!parameters) return;
  try {
    runSituationReport(*this, *parameters);
  } catch (...) {
    // Out of memory: the report thread ends without a report instead of ending the process.
  }
}

void AndroidRiskApp::deliverSituation(const std::string& text) { hostBridge().deliverSituation(appKey(), text); }

std::string AndroidRiskApp::situationText(const TokenRecord& token) { return situationDocument(*this, token); }

void AndroidRiskApp::fillSituation(const std::string&, const StringMap& parameters, StringMap& snapshot) {
  fillSnapshot(*this, parameters, snapshot);
}

void AndroidRiskApp::onRiskEvent(uint32_t type, uint32_t code, const char*) {
  hostBridge().deliverEvent(appKey(), static_cast<int32_t>(type), static_cast<int32_t>(code), "");
}

}  // namespace risk
