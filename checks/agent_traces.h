#pragma once
// What an instrumentation agent leaves in the process besides its mapping: its threads by name
// and the injector's pipes among the descriptors. Looked at on the scan's one-pass thread and in
// every debugger round, since an agent is usually injected after the start.
#include <vector>

#include "checks/material_lines.h"

namespace risk {

// The material's thread names seen ("thread gum-js-loop", "threads gmain and gdbus") and
// descriptors ("descriptor 12 to PATH"), each with its code.
void findAgentTraces(std::vector<MaterialFinding>& findings);

}  // namespace risk
