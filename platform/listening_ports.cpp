#include "platform/listening_ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/unique_fd.h"
#include "platform/deadline.h"
#include "platform/sock_diag.h"
#include "platform/syscall.h"

namespace risk::platform {
namespace {

constexpr int kSources = 3;
std::atomic<int> refusals[kSources];
std::atomic<unsigned> uses[kSources];

// Counts the use; the errno a test made the source refuse, else 0.
int testRefusal(PortSource source) {
  const auto index = static_cast<size_t>(source);
  ++uses[index];
  return refusals[index].load();
}

// Bounds a dump: a device has far fewer listeners, and the tables far fewer bytes.
constexpr size_t kMaxDumpBytes = 1 << 20;
constexpr int kDiagReplyLimitMs = 1000;
constexpr unsigned kTcpListen = 0x0A;
constexpr char kHexDigits[] = "0123456789ABCDEFabcdef";

bool keepPort(const nlmsghdr& message, void* context) {
  const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(&message));
  static_cast<std::vector<unsigned>*>(context)->push_back(ntohs(socket->id.idiag_sport));
  return true;
}

// One family's listeners through the netlink dump; 0 or an errno (a dump cut by its bound is none).
int diagListeners(int fd, unsigned char family, std::vector<unsigned>& ports) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  query.request.sdiag_family = family;
  query.request.sdiag_protocol = IPPROTO_TCP;
  query.request.idiag_states = 1u << TCP_LISTEN;
  const int error =
      sockDiagDump(fd, query.header, sizeof(inet_diag_msg), kMaxDumpBytes, kDiagReplyLimitMs, &keepPort, &ports);
  return error == E2BIG ? EPROTO : error;
}

int diagPorts(std::vector<unsigned>& ports) {
  const UniqueFd fd = openSockDiag();
  if (!fd) return errno;
  for (const unsigned char family : {AF_INET, AF_INET6}) {
    if (const int error = diagListeners(fd.get(), family, ports)) return error;
  }
  return 0;
}

// Calls `visit` with every line of the file (ended with a zero byte instead of its newline), up
// to kMaxDumpBytes; a line longer than the buffer is passed over. 0 or the errno of the open.
template <typename Visit>
int forEachLine(const char* path, Visit visit) {
  UniqueFd fd(sys::open(path, O_RDONLY | O_CLOEXEC), &sys::close);
  if (!fd) return errno;
  char buffer[4096 + 1];
  size_t held = 0;
  size_t total = 0;
  bool skipping = false;
  while (total < kMaxDumpBytes) {
    const ssize_t count = sys::read(fd.get(), buffer + held, sizeof buffer - 1 - held);
    if (count <= 0) break;
    total += static_cast<size_t>(count);
    held += static_cast<size_t>(count);
    size_t start = 0;
    while (char* end = static_cast<char*>(std::memchr(buffer + start, '\n', held - start))) {
      *end = '\0';
      if (!skipping) visit(buffer + start);
      skipping = false;
      start = static_cast<size_t>(end - buffer) + 1;
    }
    skipping = skipping || (start == 0 && held == sizeof buffer - 1);
    held = skipping ? 0 : held - start;
    std::memmove(buffer, buffer + start, held);
  }
  buffer[held] = '\0';
  if (held > 0 && !skipping) visit(buffer);
  return 0;
}

int tablePorts(std::vector<unsigned>& ports) {
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    const int error = forEachLine(table, [&ports](const char* line) {
      unsigned port = 0;
      if (listeningPortOf(line, port)) ports.push_back(port);
    });
    // A kernel without IPv6 has no tcp6; the IPv4 table decides.
    if (error != 0 && (error != ENOENT || std::strcmp(table, "/proc/net/tcp") == 0)) return error;
  }
  return 0;
}

}  // namespace

int listeningPorts(PortSource source, std::vector<unsigned>& ports) {
  if (const int refused = testRefusal(source)) return refused;
  switch (source) {
    case PortSource::Diag: return diagPorts(ports);
    case PortSource::Tables: return tablePorts(ports);
    case PortSource::Connect: return EINVAL;  // a connect names its port: exchangeOnLoopback
  }
  return EINVAL;
}

// "   0: 0100007F:69A2 00000000:0000 0A ...": slot, local address and port, remote, state.
bool listeningPortOf(const char* line, unsigned& port) {
  char local[72];
  unsigned state = 0;
  if (std::sscanf(line, " %*u: %71s %*s %x", local, &state) != 2 || state != kTcpListen) return false;
  const char* colon = std::strchr(local, ':');
  if (colon == nullptr) return false;
  const size_t addressLength = static_cast<size_t>(colon - local);
  if ((addressLength != 8 && addressLength != 32) || std::strspn(local, kHexDigits) != addressLength) return false;
  if (std::strlen(colon + 1) != 4 || std::strspn(colon + 1, kHexDigits) != 4) return false;
  port = static_cast<unsigned>(std::strtoul(colon + 1, nullptr, 16));
  return true;
}

int exchangeOnLoopback(unsigned port, std::string_view probe, size_t maxAnswer, int limitMs, std::string& answer) {
  answer.clear();
  if (const int refused = testRefusal(PortSource::Connect)) return refused;
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return errno;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int64_t deadline = monotonicMs() + limitMs;
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return errno;
    if (!pollBefore(fd.get(), POLLOUT, deadline)) return ETIMEDOUT;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    if (error != 0) return error;
  }
  if (!probe.empty() && ::send(fd.get(), probe.data(), probe.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) return 0;
  char buffer[256];
  while (answer.size() < maxAnswer && pollBefore(fd.get(), POLLIN, deadline)) {
    const ssize_t count = ::recv(fd.get(), buffer, std::min(sizeof buffer, maxAnswer - answer.size()), MSG_DONTWAIT);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) break;
    answer.append(buffer, static_cast<size_t>(count));
  }
  return 0;
}

void refusePortSource(PortSource source, int error) { refusals[static_cast<size_t>(source)] = error; }

unsigned portSourceUses(PortSource source) { return uses[static_cast<size_t>(source)].load(); }

}  // namespace risk::platform
