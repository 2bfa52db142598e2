/*
 * Each function fetches the SDK's event list anew and forwards one call to it; a missing list
 * turns into "", false or no write.
 */
#include "collect/event_facts.h"

#include "core/risk_app.h"
#include "core/risk_sdk.h"
#include "events/event_list.h"

namespace risk {

std::string eventHostText(RiskApp& app) {
  EventList* list = app.sdk().events();
  return list != nullptr ? list->hostText() : "";
}

std::string joinedFrameworkNames(RiskApp& app) {
  EventList* list = app.sdk().events();
  return list != nullptr ? list->frameworkNames() : "";
}

std::string eventHistoryJson(RiskApp& app) {
  EventList* list = app.sdk().events();
  return list != nullptr ? list->historyJson() : "";
}

void copyRiskCodes(RiskApp& app, StringMap& output) {
  if (EventList* list = app.sdk().events()) list->copyRiskCodes(output);
}

bool systemModified(RiskApp& app) {
  EventList* list = app.sdk().events();
  // False therefore means either that the list reports no modification or that there is no list.
  return list != nullptr && list->systemModified();
}

}  // namespace risk
