#include "checks/check_steps.h"

namespace risk {

void runMemoryWatch() {}

}  // namespace risk
