#include "collect/action_registry.h"

// Placeholder until the collectors land: no actions.
namespace risk {

void registerAllActions(ActionRegistry&) {}

}  // namespace risk
