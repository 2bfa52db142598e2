#pragma once
// Runs one action on a thread of its own and reports whether it finished within the limit.
#include "core/action_registry.h"
#include "common/types.h"

namespace risk {

class RiskApp;

// Always waits for the action's end; false when it was not done `limitMs` after the start of
// the wait, or when its thread could not be started (then it did not run).
bool runActionWithinLimit(const ActionEntry& entry, RiskApp& app, StringMap& output, int limitMs);

}  // namespace risk
