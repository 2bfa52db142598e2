#pragma once
// One situation report: the document, its exchange with the risk server, the stored
// bookkeeping and the answer handed to the host.
#include <string>

#include "common/types.h"

namespace risk {

class RiskApp;

// "KEY_SITUATION_URL": absent or empty gives `defaultBase` + "/udid/sa-m"; a scheme and host
// only get "/udid/sa-m" appended; any other value is used as given.
std::string situationUrl(const StringMap& parameters, const std::string& defaultBase);

// Builds the app's situationText with its cached token (never asking the server for one),
// sends it, stores the attempt's time and the unanswered count, and gives the answer (or "")
// to the app's deliverSituation. The caller keeps the thread attached to the host throughout.
void runSituationReport(RiskApp& app, const StringMap& parameters);

}  // namespace risk
