// Network identity and connectivity actions.
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "collect/action_output.h"
#include "collect/actions.h"
#include "collect/host_answers.h"
#include "collect/identifier_caches.h"
#include "common/json.h"
#include "common/unique_fd.h"
#include "hostapi/privacy_flags.h"
#include "platform/log.h"
#include "platform/net_interfaces.h"
#include "platform/shell_command.h"

namespace risk {
namespace {

// This size caps the interfaces seen: with a 40-byte ifreq, as on 64-bit systems, 1024 bytes hold
// 25 entries.
constexpr size_t kInterfaceListBytes = 1024;

std::string formatAddress(const char* format, const unsigned char* a) {
  char text[64];
  std::snprintf(text, sizeof text, format, a[0], a[1], a[2], a[3], a[4], a[5]);
  return text;
}

// Collects K76 and K1806; false when the interface list could not be had.
bool collectInterfaceAddresses(int socket, StringMap& output) {
  alignas(ifreq) char buffer[kInterfaceListBytes];
  ifconf conf {};
  conf.ifc_len = sizeof buffer;
  conf.ifc_buf = buffer;
  if (platform::interfaceIoctl(socket, SIOCGIFCONF, &conf) < 0) {
    LOGE("ioctl fails: %s", std::strerror(errno));
    return false;
  }
  constexpr int kCapacity = static_cast<int>(kInterfaceListBytes / sizeof(ifreq));
  // The kernel has replaced ifc_len with the number of bytes it filled, so dividing gives the
  // entry count. A negative length becomes 0, and the cap below keeps the loop inside the buffer.
  int count = conf.ifc_len < 0 ? 0 : conf.ifc_len / static_cast<int>(sizeof(ifreq));
  if (count > kCapacity) count = kCapacity;
  json::Value entries = json::Value::array();
  for (int i = 0; i < count; ++i) {
    ifreq request {};
    std::memcpy(request.ifr_name, conf.ifc_req[i].ifr_name, IFNAMSIZ);
    // The name is copied at full width, so the last byte is forced to zero before it is used as a
    // string.
    request.ifr_name[IFNAMSIZ - 1] = '\0';
    if (platform::interfaceIoctl(socket, SIOCGIFFLAGS, &request) < 0 || (request.ifr_flags & IFF_LOOPBACK)) {
      continue;
    }
    // Flags and hardware address share one union inside ifreq, so the loopback test has to be
    // finished before this call overwrites the flags.
    if (platform::interfaceIoctl(socket, SIOCGIFHWADDR, &request) < 0) continue;
    const auto* address = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
    entries.push_back(std::string(request.ifr_name) + "-" +
                      formatAddress("%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", address));
    // Every address that gets this far goes into the K76 list as name-address, for example
    // "wlan0-02:00:00:00:00:00"; K1806 takes only that of an Ethernet-type wlan0.
    if (request.ifr_hwaddr.sa_family == ARPHRD_ETHER && std::strcmp(request.ifr_name, "wlan0") == 0) {
      output["K1806"] = formatAddress("%02x:%02x:%02x:%02x:%02x:%02x", address);
    }
  }
  if (!entries.empty()) output["K76"] = json::dump(entries);
  return true;
}

// K1800: the link/ether line that follows the "wlan0" line of "ip link".
void collectIpLinkAddress(StringMap& output) {
  platform::ShellCommand command("ip link");
  if (!command.isOpen()) return;
  char line[1024];
  bool found = false;
  while (!found && command.readLine(line, sizeof line)) found = std::strstr(line, "wlan0") != nullptr;
  char address[32] = {};
  // Only the line right after the match is tried, and it must start with at least one space. The
  // 17 characters are six hex pairs and five colons, which leaves room for the terminator in
  // address.
  if (found && command.readLine(line, sizeof line) &&
      std::sscanf(line, "%*[ ]link/ether %17[a-z0-9:]", address) == 1) {
    output["K1800"] = address;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

void macFromNative(RiskApp&, StringMap& output, void*) {
  if (!privacyGranted(privacy::kMac)) return;
  {
    // The inner block closes the socket before the shell command below is started.
    UniqueFd socket(platform::openInterfaceSocket(), &platform::closeInterfaceSocket);
    if (!socket) {
      LOGE("socket fails: %s", std::strerror(errno));
      return;
    }
    // A failed interface list ends the action, so K1800 is not tried either. A list without usable
    // entries still counts as success and goes on.
    if (!collectInterfaceAddresses(socket.get(), output)) return;
  }
  collectIpLinkAddress(output);
}

// With the MAC privacy bit clear the cached text is empty, and putValue receives that empty text.
void macList(RiskApp&, StringMap& output, void*) { putValue(output, "K77", cachedMacAddress()); }

void wifiInfo(RiskApp&, StringMap& output, void*) { mergeHostObject(output, HostText::Wifi); }

void proxyInfo(RiskApp&, StringMap& output, void*) {
  putHostText(output, "K70", HostText::ProxyVerdict);
  putHostText(output, "K71", HostText::ProxyFacts);
  putHostText(output, "K72", HostText::VpnVerdict);
}

void bsInfo(RiskApp&, StringMap& output, void*) { mergeHostObject(output, HostText::CellInfo); }
void localIpAddress(RiskApp&, StringMap& output, void*) { mergeHostObject(output, HostText::LocalAddresses); }
void gpsLocation(RiskApp&, StringMap& output, void*) { mergeHostObject(output, HostText::Location); }

}  // namespace risk
