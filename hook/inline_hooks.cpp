/*
 * Answers every request for inline hooks with a refusal, Disabled or Unavailable.
 */
#include "hook/inline_hooks.h"

#include <atomic>

#include "hook/hooks_disabled.h"
#include "platform/log.h"

namespace risk::hook {

Status initInlineHooks() {
  if (hooksDisabled()) return Status::Disabled;
  static std::atomic<bool> reported{false};
  // exchange lets just one of several racing callers log.
  if (!reported.exchange(true)) LOGE("hook: no inline hook kit, the checks built on it stay off");
  return Status::Unavailable;
}

}  // namespace risk::hook
