// Linux stand-in. With RISK_NET_INTERFACES set, the three queries answer from that file
// instead of the kernel; each line is "name flags family address", flags in hexadecimal
// (IFF_*), family a decimal ARPHRD_* number, address six ':'-separated hexadecimal bytes, or "-"
// for an interface whose hardware-address query fails. A missing file makes SIOCGIFCONF fail.
#include "platform/net_interfaces.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace risk::platform {
namespace {

struct FixtureInterface {
  char name[IFNAMSIZ] = {};
  unsigned flags = 0;
  unsigned family = 0;
  bool hasAddress = false;
  unsigned char address[6] = {};
};

bool parseLine(const char* line, FixtureInterface& out) {
  char address[64] = {};
  if (std::sscanf(line, "%15s %x %u %63s", out.name, &out.flags, &out.family, address) != 4) return false;
  unsigned bytes[6];
  out.hasAddress = std::sscanf(address, "%x:%x:%x:%x:%x:%x", &bytes[0], &bytes[1], &bytes[2],
                               &bytes[3], &bytes[4], &bytes[5]) == 6;
  for (int i = 0; i < 6; ++i) out.address[i] = out.hasAddress ? static_cast<unsigned char>(bytes[i]) : 0;
  return true;
}

bool loadFixture(const char* path, std::vector<FixtureInterface>& interfaces) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    FixtureInterface entry;
    if (line[0] != '#' && parseLine(line, entry)) interfaces.push_back(entry);
  }
  std::fclose(file);
  return true;
}

const FixtureInterface* findByName(const std::vector<FixtureInterface>& interfaces, const char* name) {
  for (const auto& entry : interfaces) {
    if (std::strncmp(entry.name, name, IFNAMSIZ) == 0) return &entry;
  }
  return nullptr;
}

int fail(int error) {
  errno = error;
  return -1;
}

int answerInterfaceList(const std::vector<FixtureInterface>& interfaces, ifconf& conf) {
  const int capacity = conf.ifc_len / static_cast<int>(sizeof(ifreq));
  int count = 0;
  for (const auto& entry : interfaces) {
    if (count == capacity) break;
    ifreq& request = conf.ifc_req[count++];
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.ifr_name, entry.name, IFNAMSIZ);
    request.ifr_addr.sa_family = AF_INET;
  }
  conf.ifc_len = count * static_cast<int>(sizeof(ifreq));
  return 0;
}

int answerFixture(const char* path, unsigned long request, void* argument) {
  std::vector<FixtureInterface> interfaces;
  if (!loadFixture(path, interfaces)) return fail(ENODEV);
  if (request == SIOCGIFCONF) return answerInterfaceList(interfaces, *static_cast<ifconf*>(argument));
  auto& interfaceRequest = *static_cast<ifreq*>(argument);
  const FixtureInterface* entry = findByName(interfaces, interfaceRequest.ifr_name);
  if (entry == nullptr) return fail(ENODEV);
  if (request == SIOCGIFFLAGS) {
    interfaceRequest.ifr_flags = static_cast<short>(entry->flags);
    return 0;
  }
  if (request == SIOCGIFHWADDR) {
    if (!entry->hasAddress) return fail(EADDRNOTAVAIL);
    interfaceRequest.ifr_hwaddr.sa_family = static_cast<sa_family_t>(entry->family);
    std::memcpy(interfaceRequest.ifr_hwaddr.sa_data, entry->address, 6);
    return 0;
  }
  return fail(EINVAL);
}

}  // namespace

int openInterfaceSocket() { return ::socket(AF_INET, SOCK_DGRAM, 0); }

int interfaceIoctl(int socket, unsigned long request, void* argument) {
  const char* fixture = std::getenv("RISK_NET_INTERFACES");
  if (fixture != nullptr && *fixture != '\0') return answerFixture(fixture, request, argument);
  return ::ioctl(socket, request, argument);
}

int closeInterfaceSocket(int socket) { return ::close(socket); }

}  // namespace risk::platform
