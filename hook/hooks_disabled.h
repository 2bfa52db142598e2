#pragma once
// The process-wide switch that keeps every hook out: set under binary translation, before
// anything is installed. It cannot be turned back on.

namespace risk::hook {

void disableHooks();
bool hooksDisabled();

}  // namespace risk::hook
