#include "platform/sock_diag.h"

#include <linux/sock_diag.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/deadline.h"

namespace risk::platform {

UniqueFd openSockDiag() { return UniqueFd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)); }

int sockDiagDump(int fd, const nlmsghdr& request, size_t minPayload, size_t maxBytes, int limitMs,
                 SockDiagVisitor visit, void* context) {
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, request.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    return errno;
  }
  alignas(nlmsghdr) char buffer[16384];
  const int64_t deadline = monotonicMs() + limitMs;
  for (size_t total = 0; total < maxBytes;) {
    if (!pollBefore(fd, POLLIN, deadline)) return ETIMEDOUT;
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
