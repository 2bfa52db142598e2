#include "collect/event_facts.h"

#include "core/risk_app.h"
#include "core/risk_sdk.h"
#include "events/android_event_list.h"

namespace risk {
namespace {

// The derived facts exist only on the Android list.
AndroidEventList* androidList(RiskApp& app) { return dynamic_cast<AndroidEventList*>(app.sdk().events()); }

}  // namespace

std::string eventHostText(RiskApp& app) {
  AndroidEventList* list = androidList(app);
  return list != nullptr ? list->hostText() : "";
}

std::string joinedFrameworkNames(RiskApp& app) {
  AndroidEventList* list = androidList(app);
  return list != nullptr ? list->frameworkNames() : "";
}

std::string eventHistoryJson(RiskApp& app) {
  EventList* list = app.sdk().events();
  return list != nullptr ? list->historyJson() : "";
}

void copyRiskCodes(RiskApp& app, StringMap& output) {
  if (AndroidEventList* list = androidList(app)) list->copyRiskCodes(output);
}

bool systemModified(RiskApp& app) {
  AndroidEventList* list = androidList(app);
  return list != nullptr && list->systemModified();
}

}  // namespace risk
