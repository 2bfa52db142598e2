#pragma once
// The inline-hook kit (hooks that rewrite a function's first instructions): this build has none,
// so the checks built on it stay off. An Android build may put a real kit behind this call.
#include "hook/status.h"

namespace risk::hook {

// Prepares the kit once per process: Unavailable here, with an error in the log the first time;
// Disabled when hooks are switched off.
Status initInlineHooks();

}  // namespace risk::hook
