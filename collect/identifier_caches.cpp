#include "collect/identifier_caches.h"

#include <mutex>

#include "host/host_bridge.h"
#include "host/privacy_flags.h"

namespace risk {
namespace {

class OnceText {
 public:
  std::string get(uint64_t privacyBit, HostText method) {
    if (!privacyGranted(privacyBit)) return "";
    std::call_once(once_, [&] { text_ = hostBridge().text(method); });
    return text_;
  }

 private:
  std::once_flag once_;
  std::string text_;
};

OnceText& androidId() {
  static OnceText* cache = new OnceText();  // lives for the process; collect threads may outlive statics
  return *cache;
}

OnceText& macAddress() {
  static OnceText* cache = new OnceText();
  return *cache;
}

}  // namespace

std::string cachedAndroidId() { return androidId().get(privacy::kAndroidId, HostText::AndroidId); }

std::string cachedMacAddress() { return macAddress().get(privacy::kMac, HostText::MacAddress); }

}  // namespace risk
