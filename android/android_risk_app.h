#pragma once
// The context of an app key in an Android host: events and situation answers go to the host,
// situation reports and snapshots are built from the host's and the device's facts.
#include <memory>
#include <string>

#include "core/risk_app.h"

namespace risk {

class AndroidRiskApp : public RiskApp {
 public:
  using RiskApp::RiskApp;
  ~AndroidRiskApp() override { stopReports(); }

  // One report pass, the thread attached to the host throughout.
  void reportSituation(std::unique_ptr<StringMap> parameters) override;
  void deliverSituation(const std::string& text) override;
  std::string situationText(const TokenRecord& token) override;
  // The text does not go into the snapshot (it only keys the seal).
  void fillSituation(const std::string& text, const StringMap& parameters, StringMap& snapshot) override;
  // "f4887c4" with an empty text: an event's text never leaves the library this way.
  void onRiskEvent(uint32_t type, uint32_t code, const char* detail) override;
};

}  // namespace risk
