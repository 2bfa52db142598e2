#include "checks/check_steps.h"

namespace risk {

void installInjectionWatch() {}

}  // namespace risk
