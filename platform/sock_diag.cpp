#include "platform/sock_diag.h"

#include <linux/sock_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>

namespace risk::platform {
namespace {

int64_t nowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool readableBefore(int fd, int64_t deadline) {
  for (;;) {
    const int64_t left = deadline - nowMs();
    if (left <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

}  // namespace

UniqueFd openSockDiag() { return UniqueFd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)); }

int sockDiagDump(int fd, const nlmsghdr& request, size_t minPayload, size_t maxBytes, int limitMs,
                 SockDiagVisitor visit, void* context) {
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, request.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    return errno;
  }
  alignas(nlmsghdr) char buffer[16384];
  const int64_t deadline = nowMs() + limitMs;
  for (size_t total = 0; total < maxBytes;) {
    if (!readableBefore(fd, deadline)) return ETIMEDOUT;
    const ssize_t count = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) return count < 0 ? errno : EPROTO;
    total += static_cast<size_t>(count);
    auto length = static_cast<unsigned int>(count);  // NLMSG_OK compares it with unsigned lengths
    for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, length);
         message = NLMSG_NEXT(message, length)) {
      if (message->nlmsg_type == NLMSG_DONE) return 0;
      if (message->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
        return error->error != 0 ? -error->error : EPROTO;
      }
      if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(minPayload)) continue;
      if (!visit(*message, context)) return 0;
    }
  }
  return E2BIG;
}

}  // namespace risk::platform
