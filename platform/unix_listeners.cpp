#include "platform/unix_listeners.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/unique_fd.h"
#include "platform/device_files.h"
#include "platform/sock_diag.h"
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

struct NameWalk {
  UnixSocketNameVisitor visit;
  void* context;
  std::string name;
};

bool visitName(const nlmsghdr& message, void* context) {
  auto& walk = *static_cast<NameWalk*>(context);
  return !nameOf(&message, walk.name) || walk.visit(walk.name, walk.context);
}

// The kernel filters the listeners and sends their names; the walk stops at the first name the
// visitor keeps, at kMaxUnixSocketBytes of answers, or at the time limit (what came counts).
int diagNames(UnixSocketNameVisitor visit, void* context) {
  const UniqueFd fd = openSockDiag();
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
  NameWalk walk{visit, context, {}};
  const int error = sockDiagDump(fd.get(), query.header, sizeof(unix_diag_msg), kMaxUnixSocketBytes,
                                 kDiagReplyLimitMs, &visitName, &walk);
  return error == ETIMEDOUT || error == E2BIG ? 0 : error;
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
  visitUnixTableNames(std::string_view(text.data(), end), listenersOnly, visit, context);
  return 0;
}

}  // namespace

void visitUnixTableNames(std::string_view table, bool listenersOnly, UnixSocketNameVisitor visit, void* context) {
  while (!table.empty()) {
    const size_t newline = table.find('\n');
    const std::string_view line = table.substr(0, newline);
    table.remove_prefix(newline == std::string_view::npos ? table.size() : newline + 1);
    std::string_view name;
    bool listening = false;
    if (!unixTableLine(line, name, listening) || name.empty() || (listenersOnly && !listening)) continue;
    if (!visit(name, context)) return;
  }
}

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
