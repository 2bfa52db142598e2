#pragma once
// The situation report document: device facts, the host's risk probes, risk codes, event
// history and the bookkeeping of earlier reports, as compact JSON.
#include <string>

#include "core/token_record.h"

namespace risk {

class RiskApp;

// The document for a report that carries `token` (its "devTag" when usable).
std::string situationDocument(RiskApp& app, const TokenRecord& token);

}  // namespace risk
