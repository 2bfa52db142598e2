#pragma once
// Once-per-process copies of host identifiers, shared by the collectors and the situation
// report. Each is asked of the host the first time it is wanted while its privacy bit is set;
// with the bit clear the answer is "" and the host is not asked.
#include <string>

namespace risk {

// Android ID (privacy bit 64, host "fef56a0").
std::string cachedAndroidId();
// Host MAC address (privacy bit 16, host "f4770a0").
std::string cachedMacAddress();

}  // namespace risk
