#pragma once
// The kernel's socket-diagnosis netlink: one dump asked, its answers walked within a bound of
// bytes and time. The listening ports and the local listeners share it.
#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>

#include "common/unique_fd.h"

namespace risk::platform {

// A netlink socket of the C library (closed through it); not valid where the kernel refuses one.
UniqueFd openSockDiag();

// Called with each answer of at least the payload size asked for; false ends the walk.
using SockDiagVisitor = bool (*)(const nlmsghdr& message, void* context);

// Sends `request` (a netlink header and its dump request) on `fd` and walks the answers. 0 when
// the dump ended or the visitor stopped it; ETIMEDOUT past `limitMs`, E2BIG past `maxBytes` of
// answers; otherwise the errno of the send, of the read or of the kernel's refusal.
int sockDiagDump(int fd, const nlmsghdr& request, size_t minPayload, size_t maxBytes, int limitMs,
                 SockDiagVisitor visit, void* context);

}  // namespace risk::platform
