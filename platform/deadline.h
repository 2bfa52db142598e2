#pragma once
// Waits bounded by a deadline on the monotonic clock, in milliseconds: what the bounded socket
// exchanges (the netlink dumps, the tool probes) and the watches share.
#include <cstdint>

namespace risk::platform {

int64_t monotonicMs();

// Waits until fd has one of `events` (POLLIN, POLLOUT) or the deadline passes: true when they
// came. Interruptions are waited through.
bool pollBefore(int fd, short events, int64_t deadlineMs);

}  // namespace risk::platform
