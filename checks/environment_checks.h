#pragma once

namespace risk {

// Starts the start-up environment checks in their fixed order; once per process.
void startEnvironmentChecks();

}  // namespace risk
