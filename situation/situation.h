#pragma once
#include <string>

#include "common/types.h"

namespace risk {

class RiskApp;

// The sealed situation snapshot of the app (Base64 text).
std::string sealSnapshot(RiskApp& app, const StringMap& pairs, const std::string& text);

}  // namespace risk
