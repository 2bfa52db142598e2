#pragma once

namespace risk {

class RiskSdk;

// Starts the start-up environment checks in their fixed order.
void startEnvironmentChecks(RiskSdk& sdk);

}  // namespace risk
