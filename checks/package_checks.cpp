#include "checks/check_steps.h"

namespace risk {

void checkPackageHeader() {}

void checkPackageRemovability() {}

}  // namespace risk
