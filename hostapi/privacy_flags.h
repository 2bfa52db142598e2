#pragma once
// The host's privacy mask: single bits permit the reading of personal identifiers.
#include <cstdint>

namespace risk {

namespace privacy {
constexpr uint64_t kImei = 1;
constexpr uint64_t kImsi = 2;
constexpr uint64_t kMeid = 4;
constexpr uint64_t kSerial = 8;
constexpr uint64_t kMac = 16;
constexpr uint64_t kSimSerial = 32;
constexpr uint64_t kAndroidId = 64;
constexpr uint64_t kPackageQuery = 512;
}  // namespace privacy

uint64_t privacyFlags();
void setPrivacyFlags(uint64_t mask);
// True when the mask and the flags intersect.
bool privacyGranted(uint64_t mask);

}  // namespace risk
