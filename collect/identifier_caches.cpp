#include "collect/identifier_caches.h"

#include "hostapi/privacy_flags.h"

namespace risk {

std::string OnceHostText::get() {
  if (!privacyGranted(privacyBit_)) return "";
  std::call_once(once_, [this] { text_ = hostBridge().text(method_); });
  return text_;
}

// Never destroyed: collect threads of other calls may still read them at exit.
std::string cachedAndroidId() {
  static auto* cache = new OnceHostText(privacy::kAndroidId, HostText::AndroidId);
  return cache->get();
}

std::string cachedMacAddress() {
  static auto* cache = new OnceHostText(privacy::kMac, HostText::MacAddress);
  return cache->get();
}

}  // namespace risk
