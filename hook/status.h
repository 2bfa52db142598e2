#pragma once
// Results of the hook layer's calls.

namespace risk::hook {

enum class Status : int {
  Ok = 0,
  Disabled = 1,         // hooks are switched off for this process (see hooks_disabled.h)
  InvalidArgument = 2,  // a null symbol or function
  Conflict = 3,         // the symbol is already replaced by another function of ours
  NoRoom = 4,           // the fixed table of replacements or observers is full
  Unavailable = 5,      // the facility does not exist here (inline hooks, a loader without monitor)
};

}  // namespace risk::hook
