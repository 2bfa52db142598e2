#include "hook/fork_guard.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "hook/library_table.h"

namespace risk::hook {
namespace {

// Atomics only, so that the child finds nothing held. Sequentially consistent: a walk that
// enters and a fork that begins each see the other.
std::atomic<bool> forkPending{false};
std::atomic<int> walks{0};

constexpr auto kPause = std::chrono::microseconds(50);
// A walk that cannot end (its thread waits for a loader lock that a thread waiting here holds,
// as a library constructor that loads another can) must not stop the fork for ever: after this
// long the fork goes on as it would without the guard.
constexpr auto kLongestWait = std::chrono::seconds(1);

void beforeFork() {
  forkPending.store(true);
  const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
  while (walks.load() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kPause);
  table::holdForFork();
}

void afterForkInParent() {
  table::releaseInParent();
  forkPending.store(false);
}

// The child has this thread alone, which was in no walk.
void afterForkInChild() {
  table::releaseInChild();
  walks.store(0);
  forkPending.store(false);
}

bool registerForkHandlers() { return ::pthread_atfork(&beforeFork, &afterForkInParent, &afterForkInChild) == 0; }

}  // namespace

ForkGuardedWalk::ForkGuardedWalk() {
  static const bool registered = registerForkHandlers();
  static_cast<void>(registered);
  for (;;) {
    while (forkPending.load()) std::this_thread::sleep_for(kPause);
    walks.fetch_add(1);
    if (!forkPending.load()) return;
    walks.fetch_sub(1);  // a fork began meanwhile: it goes first
  }
}

ForkGuardedWalk::~ForkGuardedWalk() { walks.fetch_sub(1); }

}  // namespace risk::hook
