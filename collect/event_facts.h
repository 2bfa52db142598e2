#pragma once
// What the collectors read from the SDK's event list; nothing when the SDK has no list.
#include <string>

#include "common/types.h"

namespace risk {

class RiskApp;

std::string eventHostText(RiskApp& app);
std::string joinedFrameworkNames(RiskApp& app);
std::string eventHistoryJson(RiskApp& app);
void copyRiskCodes(RiskApp& app, StringMap& output);
bool systemModified(RiskApp& app);

}  // namespace risk
