#pragma once
// The context of an app key in an Android host: events and situation answers go to the host.
#include <memory>
#include <string>

#include "core/risk_app.h"

namespace risk {

class AndroidRiskApp : public RiskApp {
 public:
  using RiskApp::RiskApp;
  ~AndroidRiskApp() override { stopReports(); }

  void reportSituation(std::unique_ptr<StringMap> parameters) override;
  void deliverSituation(const std::string& text) override;
  // "f4887c4" with an empty text: an event's text never leaves the library this way.
  void onRiskEvent(uint32_t type, uint32_t code, const char* detail) override;
};

}  // namespace risk
