#pragma once
// Runs one action on a thread of its own and reports whether it finished within the limit.
#include "core/action_registry.h"
#include "common/types.h"

namespace risk {

class RiskApp;

enum class ActionRun { InTime, Late, NotStarted };

// Always waits for the action's end; Late when it was not done `limitMs` after the start of the
// wait; NotStarted when its thread could not be started (then it did not run: running it on the
// calling thread could not keep the limit).
ActionRun runActionWithinLimit(const ActionEntry& entry, RiskApp& app, StringMap& output, int limitMs);

}  // namespace risk
