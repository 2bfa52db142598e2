/*
 * Latches one flag; a thread that reads true also sees writes made before disableHooks.
 */
#include "hook/hooks_disabled.h"

#include <atomic>

namespace risk::hook {
namespace {

std::atomic<bool> disabled{false};

}  // namespace

void disableHooks() { disabled.store(true, std::memory_order_release); }

bool hooksDisabled() { return disabled.load(std::memory_order_acquire); }

}  // namespace risk::hook
