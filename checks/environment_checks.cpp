#include "checks/environment_checks.h"

namespace risk {

// The start-up checks are not built yet: nothing is started.
void startEnvironmentChecks() {}

}  // namespace risk
