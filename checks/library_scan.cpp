#include "checks/check_steps.h"

namespace risk {

void runLibraryAndClassScan() {}

}  // namespace risk
