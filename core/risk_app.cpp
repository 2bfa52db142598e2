#include "core/risk_app.h"

#include <utility>

#include "core/risk_sdk.h"

namespace risk {

RiskApp::RiskApp(std::string appKey, RiskSdk* sdk) : appKey_(std::move(appKey)), sdk_(sdk) {}

void RiskApp::reportSituation(std::unique_ptr<StringMap>) {}

void RiskApp::deliverSituation(const std::string&) {}

void RiskApp::onRiskEvent(uint32_t, uint32_t, const char*) {}

std::string RiskApp::situationText(const TokenRecord&) { return std::string(); }

void RiskApp::fillSituation(const std::string&, const StringMap&, StringMap&) {}

RiskApp::~RiskApp() { stopReports(); }

// Key "k" and name "n" become "k:n". The SDK pointer must not be null here, although the options
// work without one.
std::string RiskApp::getAppValue(const std::string& name) { return sdk_->loadValue(appKey_ + ":" + name); }

void RiskApp::setAppValue(const std::string& name, const std::string& value) {
  sdk_->saveValue(appKey_ + ":" + name, value);
}

void RiskApp::setAppValues(const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<std::pair<std::string, std::string>> named;
  named.reserve(values.size());
  for (const auto& [name, value] : values) named.emplace_back(appKey_ + ":" + name, value);
  sdk_->saveValues(named);
}

std::vector<std::string> RiskApp::getAppValues(const std::vector<std::string>& names) {
  std::vector<std::string> named;
  named.reserve(names.size());
  for (const std::string& name : names) named.push_back(appKey_ + ":" + name);
  return sdk_->loadValues(named);
}

bool RiskApp::appValuesGeneration(uint64_t& generation) { return sdk_->storeGeneration(generation); }

void RiskApp::setOptions(StringMap options) {
  auto replaced = std::make_shared<const StringMap>(std::move(options));
  std::lock_guard<std::mutex> lock(optionsMutex_);
  options_.swap(replaced);
}

std::shared_ptr<const StringMap> RiskApp::sharedOptions() const {
  std::lock_guard<std::mutex> lock(optionsMutex_);
  return options_;
}

StringMap RiskApp::options() const { return *sharedOptions(); }

CallParameters RiskApp::callParameters(const StringMap& pairs) const {
  std::shared_ptr<const StringMap> options = sharedOptions();
  if (pairs.empty()) return CallParameters(std::move(options));
  auto parameters = std::make_shared<StringMap>(*options);
  for (const auto& pair : pairs) (*parameters)[pair.first] = pair.second;
  return CallParameters(std::move(parameters));
}

}  // namespace risk
