#pragma once
// The application's private local socket, an abstract Unix socket named from the package: the
// first instance of the application listens on it, a later one connects. Each side learns the
// other's uid from the kernel (SO_PEERCRED) first. Another instance is a process of the same app
// id under another user: both sides report it (7, 2), once per process. A process of this uid
// (the application itself) is greeted and passes; any other uid gets nothing: the listener
// closes it unread, the connecting side counts a stranger holding the name as blinding the
// check, as it does a name bound by a process that does not accept. The two sides greet each
// other with a fixed text, which only tells the report whether the peer speaks as an instance;
// every read is bounded in size and time.
#include <sys/un.h>

#include <chrono>

#include "common/unique_fd.h"

namespace risk {

constexpr auto kPeerGreetingLimit = std::chrono::milliseconds(500);

// An abstract name: the bytes after the address's leading zero byte, and an end.
using InstanceSocketName = char[sizeof(sockaddr_un::sun_path)];

// The package name and a suffix, shortened with a digest of the package name where it would
// not fit.
void nameInstanceSocket(const char* packageName, InstanceSocketName& name);

// Blinded: the name is held by a stranger, or bound by a process that does not accept (logged
// once, recorded in the coverage). Unavailable: the system refused a socket call or the
// connection (recorded in the coverage with its errno).
enum class InstanceRole { Listening, Connected, Blinded, Unavailable };

// Listens on the name when it is free, else connects to the process that holds it and checks
// that peer. Listening hands back the listening socket.
InstanceRole takeInstanceSocket(const char* name, UniqueFd& listener);

// Accepts and checks peers one after another until the listening socket fails.
void serveInstanceSocket(int listener, const char* name);

}  // namespace risk
