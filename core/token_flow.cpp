#include "core/token_flow.h"

// Placeholder until the token request flow lands: no token, no failure.
namespace risk {

TokenRecord obtainToken(RiskApp&, const StringMap&, bool) { return {}; }
std::string offlineToken(RiskApp&, const StringMap&) { return {}; }
int32_t lastFailureCode() { return 0; }

}  // namespace risk
