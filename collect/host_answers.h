#pragma once
// The two ways an action stores a host answer.
#include "common/types.h"
#include "hostapi/host_bridge.h"

namespace risk {

// key = the host's text, by the putValue rule.
void putHostText(StringMap& output, const char* key, HostText method);
// The host's JSON object merged member by member.
void mergeHostObject(StringMap& output, HostText method);

}  // namespace risk
