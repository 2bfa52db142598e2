#pragma once
// The named collection actions, run front to back by the collect pipeline.
#include <list>
#include <string>

#include "common/types.h"

namespace risk {

class RiskApp;

using Action = void (*)(RiskApp& app, StringMap& output, void* opaque);

struct ActionEntry {
  std::string name;
  Action action;
  void* opaque;  // always null
};

class ActionRegistry {
 public:
  // Inserts at the front: the latest registered runs first.
  void add(std::string name, Action action) { entries_.push_front({std::move(name), action, nullptr}); }
  const std::list<ActionEntry>& entries() const { return entries_; }

 private:
  std::list<ActionEntry> entries_;
};

// Registers the 41 actions in catalogue order.
void registerAllActions(ActionRegistry& registry);

}  // namespace risk
