#include "checks/check_steps.h"

namespace risk {

void runRootChecks() {}

}  // namespace risk
