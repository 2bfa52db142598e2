#include "checks/check_steps.h"

namespace risk {

void runIdentityChecks() {}

}  // namespace risk
