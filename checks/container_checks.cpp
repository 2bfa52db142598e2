#include "checks/check_steps.h"
#include "checks/code_names.h"

namespace risk {

ShortNameTable containerProductNames() { return {nullptr, 0}; }

void runContainerChecks() {}

}  // namespace risk
