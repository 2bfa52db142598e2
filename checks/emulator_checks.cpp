#include "checks/check_steps.h"
#include "checks/code_names.h"

namespace risk {

ShortNameTable emulatorFamilyNames() { return {nullptr, 0}; }

void runEmulatorChecks() {}

}  // namespace risk
