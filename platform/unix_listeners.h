#pragma once
// The names of the local (Unix-domain) sockets listening on this device, as /proc/net/unix
// writes them ('@' for the leading zero byte of an abstract name). Two sources, cheapest first:
// the kernel's socket-diagnosis netlink asked for listeners alone with their names (UNIX_DIAG),
// whose cost grows little with the sockets that do not listen, and the table /proc/net/unix
// (every socket, formatted as text: its cost grows with the whole network namespace's table).
// Android 10 and later refuse apps both (EACCES).
#include <cstddef>
#include <string_view>

namespace risk::platform {

enum class UnixSocketSource { Diag, Table };

// What a call looks at, at most: a table flooded by another process costs no more than this.
constexpr size_t kMaxUnixSocketBytes = 256 << 10;

// Called with each name until it returns false.
using UnixSocketNameVisitor = bool (*)(std::string_view name, void* context);

// Visits the names of the listening sockets (Diag) or of every named socket in the table
// (Table), within kMaxUnixSocketBytes of the kernel's answer: 0, or the errno of a refusal.
// Under a fixture root (the Linux stand-in's tests) Diag gives the fixture table's listeners.
int visitUnixSocketNames(UnixSocketSource source, UnixSocketNameVisitor visit, void* context);

// Visits the names in a text of /proc/net/unix (every named socket, or the listening ones);
// stops when `visit` returns false.
void visitUnixTableNames(std::string_view table, bool listenersOnly, UnixSocketNameVisitor visit, void* context);

// The socket name of a /proc/net/unix line ("" for an unnamed socket) and whether the socket
// listens; false for a line that is not a socket's.
bool unixTableLine(std::string_view line, std::string_view& name, bool& listening);

// Tests only: every later use of the source fails with `error` (0 lifts it), as Android refuses
// it; counts the uses, refused or not.
void refuseUnixSocketSource(UnixSocketSource source, int error);
unsigned unixSocketSourceUses(UnixSocketSource source);

}  // namespace risk::platform
