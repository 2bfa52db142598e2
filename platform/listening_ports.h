#pragma once
// The TCP ports listening on this device, and a bounded exchange with a listener on loopback.
// Three sources, cheapest first: the kernel's socket-diagnosis netlink asked for listeners alone
// (INET_DIAG), the socket tables /proc/net/tcp and tcp6 (the kernel walks its whole connection
// table for them), and connecting to a given port. Android 10 and later refuse apps the first
// two (EACCES, with a denial in the system log); a process without the INTERNET permission is
// refused the third.
#include <string>
#include <string_view>
#include <vector>

namespace risk::platform {

enum class PortSource { Diag, Tables, Connect };

// The listening ports (IPv4 and IPv6, repeats possible) through Diag or Tables: 0, or the
// errno of the refusal.
int listeningPorts(PortSource source, std::vector<unsigned>& ports);

// The local port of a listening socket's line of /proc/net/tcp or tcp6; false for any other
// line.
bool listeningPortOf(const char* line, unsigned& port);

// Connects to 127.0.0.1:port without blocking, sends `probe` and reads what the listener says
// within `limitMs` (at most `maxAnswer` bytes, the connect included). 0 with the answer (empty:
// nothing came), ECONNREFUSED when nothing listens, or the errno of another failure: a refused
// socket, a connect that timed out.
int exchangeOnLoopback(unsigned port, std::string_view probe, size_t maxAnswer, int limitMs, std::string& answer);

// Tests only: every later use of the source fails with `error` (0 lifts it), as Android refuses
// it; counts the uses, refused or not.
void refusePortSource(PortSource source, int error);
unsigned portSourceUses(PortSource source);

}  // namespace risk::platform
