#pragma once
// Device tokens: cached, stored, requested from the risk server, or made on the device.
#include <cstdint>
#include <string>

#include "common/types.h"
#include "core/token_record.h"

namespace risk {

class RiskApp;

// The token for the app; with `cachedOnly` the server is never asked.
TokenRecord obtainToken(RiskApp& app, const StringMap& parameters, bool cachedOnly);

// A Local token made from `pairs` alone, without the server.
std::string offlineToken(RiskApp& app, const StringMap& pairs);

// Process-wide code of the last failed token request; 0 before any failure.
int32_t lastFailureCode();

}  // namespace risk
