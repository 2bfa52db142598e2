#include "platform/check_switch.h"

namespace risk::platform {

bool environmentChecksSwitchedOff() { return false; }

}  // namespace risk::platform
