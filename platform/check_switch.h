#pragma once
// A seam for benchmarks: the SDK's creation measured with and without the environment checks,
// in fresh processes of one run. Tests never use it (they wait for the checks' first pass).

namespace risk::platform {

// True when the environment checks are switched off for this process: never on Android; on the
// Linux stand-in when RISK_ENVIRONMENT_CHECKS is "off".
bool environmentChecksSwitchedOff();

}  // namespace risk::platform
