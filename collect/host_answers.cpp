/*
 * Asks the host bridge for one text and either stores it under a key or merges its members.
 */
#include "collect/host_answers.h"

#include "collect/action_output.h"

namespace risk {

void putHostText(StringMap& output, const char* key, HostText method) {
  putValue(output, key, hostBridge().text(method));
}

void mergeHostObject(StringMap& output, HostText method) {
  mergeJsonObject(output, hostBridge().text(method));
}

}  // namespace risk
