#pragma once
// Once-per-process copies of host identifiers, shared by the collectors and the situation
// report. Each is asked of the host the first time it is wanted while its privacy bit is set;
// with the bit clear the answer is "" and the host is not asked.
#include <cstdint>
#include <mutex>
#include <string>

#include "hostapi/host_bridge.h"

namespace risk {

// Android ID (privacy bit 64, host "fef56a0").
std::string cachedAndroidId();
// Host MAC address (privacy bit 16, host "f4770a0").
std::string cachedMacAddress();

// One such copy: kept after the first ask, even when empty.
class OnceHostText {
 public:
  OnceHostText(uint64_t privacyBit, HostText method) : privacyBit_(privacyBit), method_(method) {}
  std::string get();

 private:
  const uint64_t privacyBit_;
  const HostText method_;
  std::once_flag once_;
  std::string text_;
};

}  // namespace risk
