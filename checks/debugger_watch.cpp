#include "checks/check_steps.h"

namespace risk {

void runDebuggerWatch() {}

}  // namespace risk
