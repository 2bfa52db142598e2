#pragma once
// Keeps fork(2) away from the layer's walks over the loaded libraries. A walk holds the loader's
// lock, and a pass the layer's own; a child forked meanwhile would inherit them held by a thread
// it does not have, and its first library load or pass would wait for ever.
namespace risk::hook {

// Held around each walk (and each change of the monitor's state): it waits while a fork is
// being prepared, and the fork waits for the walks under way. The first one registers the fork
// handlers.
class ForkGuardedWalk {
 public:
  ForkGuardedWalk();
  ~ForkGuardedWalk();
  ForkGuardedWalk(const ForkGuardedWalk&) = delete;
  ForkGuardedWalk& operator=(const ForkGuardedWalk&) = delete;
};

}  // namespace risk::hook
