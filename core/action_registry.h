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
};

class ActionRegistry {
 public:
  // Inserts at the front: the latest registered runs first.
  void add(std::string name, Action action) { entries_.push_front({std::move(name), action}); }
  const std::list<ActionEntry>& entries() const { return entries_; }

 private:
  std::list<ActionEntry> entries_;
};

}  // namespace risk
