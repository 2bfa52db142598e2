#include "hostapi/host_bridge.h"

#include <atomic>

#include "hostapi/silent_host_bridge.h"

namespace risk {
namespace {

std::atomic<HostBridge*> installedBridge{nullptr};

}  // namespace

HostBridge& hostBridge() {
  if (HostBridge* installed = installedBridge.load(std::memory_order_acquire)) return *installed;
  static auto* silent = new SilentHostBridge();  // never destroyed: threads may ask it at exit
  return *silent;
}

void installHostBridge(HostBridge* bridge) { installedBridge.store(bridge, std::memory_order_release); }

}  // namespace risk
