#include "platform/unix_listeners.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/unique_fd.h"
#include "platform/device_files.h"
#include "platform/syscall.h"

namespace risk::platform {
namespace {

std::atomic<int> refusals[2];
std::atomic<unsigned> uses[2];

int testRefusal(UnixSocketSource source) {
  const auto index = static_cast<size_t>(source);
  ++uses[index];
  return refusals[index].load();
}

constexpr int kDiagReplyLimitMs = 200;
constexpr unsigned kTcpListen = 10;       // the state a listening socket reports
constexpr unsigned kAcceptsFlag = 1u << 16;  // __SO_ACCEPTCON in the table's Flags column

int64_t nowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool readable(int fd, int64_t deadline) {
  for (;;) {
    const int64_t left = deadline - nowMs();
    if (left <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

// The name attribute of one socket's answer, as the table writes it.
bool nameOf(const nlmsghdr* message, std::string& name) {
  const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(message));
  auto length = static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
  for (auto* attribute = reinterpret_cast<const rtattr*>(socket + 1); RTA_OK(attribute, length);
       attribute = RTA_NEXT(attribute, length)) {
    if (attribute->rta_type != UNIX_DIAG_NAME) continue;
    const auto* bytes = static_cast<const char*>(RTA_DATA(attribute));
    const size_t size = RTA_PAYLOAD(attribute);
    if (size == 0) return false;
    name.assign(bytes, size);
    if (name[0] == '\0') name[0] = '@';
    return true;
  }
  return false;
}

// The kernel filters the listeners and sends their names; the walk stops at the first name the
// visitor keeps, at kMaxUnixSocketBytes of answers, or at the time limit.
int diagNames(UnixSocketNameVisitor visit, void* context) {
  UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!fd) return errno;
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  query.request.sdiag_family = AF_UNIX;
  query.request.udiag_states = 1u << kTcpListen;
  query.request.udiag_show = UDIAG_SHOW_NAME;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd.get(), &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    return errno;
  }
  alignas(nlmsghdr) char buffer[16384];
  std::string name;
  const int64_t deadline = nowMs() + kDiagReplyLimitMs;
  for (size_t total = 0; total < kMaxUnixSocketBytes;) {
    if (!readable(fd.get(), deadline)) return 0;
    const ssize_t count = ::recv(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) return count < 0 ? errno : EPROTO;
    total += static_cast<size_t>(count);
    auto length = static_cast<int>(count);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, length);
         message = NLMSG_NEXT(message, length)) {
      if (message->nlmsg_type == NLMSG_DONE) return 0;
      if (message->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
        return error->error != 0 ? -error->error : EPROTO;
      }
      if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) {
        continue;
      }
      if (nameOf(message, name) && !visit(name, context)) return 0;
    }
  }
  return 0;
}

// The lines of the table within kMaxUnixSocketBytes; `listenersOnly` keeps what Diag would.
int tableNames(bool listenersOnly, UnixSocketNameVisitor visit, void* context) {
  UniqueFd fd(sys::open(devicePath("/proc/net/unix").c_str(), O_RDONLY | O_CLOEXEC), &sys::close);
  if (!fd) return errno;
  std::string text;
  char buffer[16384];
  while (text.size() < kMaxUnixSocketBytes) {
    const ssize_t count = sys::read(fd.get(), buffer, std::min(sizeof buffer, kMaxUnixSocketBytes - text.size()));
    if (count <= 0) break;
    text.append(buffer, static_cast<size_t>(count));
  }
  size_t end = text.size();
  if (end >= kMaxUnixSocketBytes) {  // a line cut by the bound is left out
    const size_t lastNewline = text.rfind('\n');
    end = lastNewline == std::string::npos ? 0 : lastNewline + 1;
  }
  std::string_view rest(text.data(), end);
  while (!rest.empty()) {
    const size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    std::string_view name;
    bool listening = false;
    if (!unixTableLine(line, name, listening) || name.empty() || (listenersOnly && !listening)) continue;
    if (!visit(name, context)) break;
  }
  return 0;
}

}  // namespace

int visitUnixSocketNames(UnixSocketSource source, UnixSocketNameVisitor visit, void* context) {
  if (const int refused = testRefusal(source)) return refused;
  if (source == UnixSocketSource::Table) return tableNames(false, visit, context);
  // The fixture device has no kernel of its own: its table, when it has one, stands for the dump.
  if (fixtureRoot() != nullptr) {
    const int error = tableNames(true, visit, context);
    return error == ENOENT ? 0 : error;
  }
  return diagNames(visit, context);
}

// "0000000000000000: 00000002 00000000 00010000 0001 01 263814 @name": slot, reference count,
// protocol, flags, type, state, inode, then the name when the socket has one.
bool unixTableLine(std::string_view line, std::string_view& name, bool& listening) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string_view columns[7];
  size_t position = 0;
  for (std::string_view& column : columns) {
    position = line.find_first_not_of(' ', position);
    if (position == std::string_view::npos) return false;
    const size_t end = line.find(' ', position);
    column = line.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position);
    position = end == std::string_view::npos ? line.size() : end;
  }
  if (columns[0].empty() || columns[0].back() != ':' || columns[3].size() != 8) return false;
  unsigned flags = 0;
  for (const char digit : columns[3]) {
    const char* hex = std::strchr("0123456789abcdef", digit | 0x20);
    if (digit == '\0' || hex == nullptr) return false;
    flags = flags << 4 | static_cast<unsigned>(hex - "0123456789abcdef");
  }
  listening = (flags & kAcceptsFlag) != 0;
  position = line.find_first_not_of(' ', position);
  name = position == std::string_view::npos ? std::string_view() : line.substr(position);
  return true;
}

void refuseUnixSocketSource(UnixSocketSource source, int error) { refusals[static_cast<size_t>(source)] = error; }

unsigned unixSocketSourceUses(UnixSocketSource source) { return uses[static_cast<size_t>(source)].load(); }

}  // namespace risk::platform
