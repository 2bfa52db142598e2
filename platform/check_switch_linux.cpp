#include <cstdlib>
#include <cstring>

#include "platform/check_switch.h"

namespace risk::platform {

bool environmentChecksSwitchedOff() {
  const char* value = std::getenv("RISK_ENVIRONMENT_CHECKS");
  return value != nullptr && std::strcmp(value, "off") == 0;
}

}  // namespace risk::platform
