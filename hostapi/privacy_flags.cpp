#include "hostapi/privacy_flags.h"

#include <atomic>

namespace risk {
namespace {
std::atomic<uint64_t> flags{0};
}

uint64_t privacyFlags() { return flags.load(std::memory_order_relaxed); }
void setPrivacyFlags(uint64_t mask) { flags.store(mask, std::memory_order_relaxed); }
bool privacyGranted(uint64_t mask) { return (privacyFlags() & mask) != 0; }

}  // namespace risk
