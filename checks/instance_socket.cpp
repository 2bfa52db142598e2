#include "checks/instance_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "checks/check_coverage.h"
#include "checks/check_time.h"
#include "checks/identity_checks.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "platform/log.h"

namespace risk {
namespace {

constexpr uint32_t kCodeForeignPeer = 2;
constexpr char kNameSuffix[] = ".instance";
constexpr char kGreeting[] = "risk-instance/1\n";
constexpr size_t kGreetingBytes = sizeof kGreeting - 1;
constexpr int kBacklog = 8;
constexpr int kConnectAttempts = 3;
constexpr int64_t kConnectRetryMs = 50;
constexpr int64_t kResourceWaitMs = 1000;

std::atomic<bool> foreignPeerReported{false};

InstanceRole refused(int error) {
  recordCoverage(kInstanceSocketCoverage, Coverage::Refused, error);
  return InstanceRole::Unavailable;
}

uint64_t digestOf(const char* text) {  // FNV-1a
  uint64_t hash = 14695981039346656037ull;
  for (; *text != '\0'; ++text) hash = (hash ^ static_cast<unsigned char>(*text)) * 1099511628211ull;
  return hash;
}

socklen_t abstractAddress(const char* name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const size_t length = strnlen(name, sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name, length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

UniqueFd unixSocket(int flags) {
  return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0));
}

// Receives the greeting within the time limit; false for anything else: other bytes, silence,
// or an end before the whole text. Never reads more than the greeting's length.
bool receiveGreeting(int fd) {
  const int64_t deadline = monotonicMs() + kPeerGreetingLimit.count();
  size_t matched = 0;
  char buffer[kGreetingBytes];
  while (matched < kGreetingBytes) {
    if (!platform::pollBefore(fd, POLLIN, deadline)) return false;
    const ssize_t count = ::recv(fd, buffer, kGreetingBytes - matched, MSG_DONTWAIT);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0 || std::memcmp(buffer, kGreeting + matched, static_cast<size_t>(count)) != 0) return false;
    matched += static_cast<size_t>(count);
  }
  return true;
}

// Never blocks, never raises SIGPIPE: a peer that does not read loses the greeting.
void sendGreeting(int fd) { ::send(fd, kGreeting, kGreetingBytes, MSG_NOSIGNAL | MSG_DONTWAIT); }

bool peerCredentials(int fd, ucred& peer) {
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer;
}

// Another instance of the application is a process of its app id under another user; a process
// of this uid is the application itself; any other uid is a stranger.
enum class PeerKind { Own, Instance, Stranger };

PeerKind kindOf(const ucred& peer) {
  const uid_t self = ::geteuid();
  if (peer.uid == self) return PeerKind::Own;
  return appIdOf(peer.uid) == appIdOf(self) ? PeerKind::Instance : PeerKind::Stranger;
}

const char* peerKind(bool greeted) {
  return greeted ? "an instance of the application" : "not an instance of the application";
}

// A stranger holding the name keeps the instances from ever meeting: said once per process.
void reportBlinded(const char* name, const char* what) {
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) LOGW("instance socket @%s %s: instances of the application cannot meet", name, what);
  recordCoverage(kInstanceSocketCoverage, Coverage::Blinded, 0, what);
}

// Listening side: the peer that connected. A stranger is closed without a word.
void meetConnectedPeer(int connection, const char* name) {
  ucred peer{};
  if (!peerCredentials(connection, peer)) return;
  const PeerKind kind = kindOf(peer);
  if (kind == PeerKind::Stranger) return;
  const bool greeted = receiveGreeting(connection);
  if (greeted) sendGreeting(connection);
  if (kind == PeerKind::Instance && !foreignPeerReported.exchange(true)) {
    reportEventf(EVENT_IDENTITY, kCodeForeignPeer, "uid %u (pid %d) connected to @%s, %s",
                 static_cast<unsigned>(peer.uid), static_cast<int>(peer.pid), name, peerKind(greeted));
  }
}

enum class Meeting { Met, Stranger, NotAccepted };

// Connecting side: the process that holds the socket.
Meeting meetListeningPeer(const char* name, int& refusal) {
  UniqueFd connection = unixSocket(SOCK_NONBLOCK);
  sockaddr_un address;
  const socklen_t length = abstractAddress(name, address);
  if (!connection || ::connect(connection.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
    refusal = errno;
    return Meeting::NotAccepted;
  }
  ucred peer{};
  if (!peerCredentials(connection.get(), peer)) return Meeting::Met;
  const PeerKind kind = kindOf(peer);
  if (kind == PeerKind::Stranger) {
    char held[64];
    std::snprintf(held, sizeof held, "is held by uid %u (pid %d)", static_cast<unsigned>(peer.uid),
                  static_cast<int>(peer.pid));
    reportBlinded(name, held);
    return Meeting::Stranger;
  }
  sendGreeting(connection.get());
  const bool greeted = receiveGreeting(connection.get());
  if (kind == PeerKind::Instance && !foreignPeerReported.exchange(true)) {
    reportEventf(EVENT_IDENTITY, kCodeForeignPeer, "@%s is held by uid %u (pid %d), %s", name,
                 static_cast<unsigned>(peer.uid), static_cast<int>(peer.pid), peerKind(greeted));
  }
  return Meeting::Met;
}

}  // namespace

void nameInstanceSocket(const char* packageName, InstanceSocketName& name) {
  const int fits = static_cast<int>(sizeof name - sizeof kNameSuffix);
  if (std::strlen(packageName) <= static_cast<size_t>(fits)) {
    std::snprintf(name, sizeof name, "%s%s", packageName, kNameSuffix);
  } else {
    constexpr int kDigestBytes = 17;  // "#" and 16 hexadecimal digits
    std::snprintf(name, sizeof name, "%.*s#%016" PRIx64 "%s", fits - kDigestBytes, packageName, digestOf(packageName),
                  kNameSuffix);
  }
}

InstanceRole takeInstanceSocket(const char* name, UniqueFd& listener) {
  sockaddr_un address;
  const socklen_t length = abstractAddress(name, address);
  int refusal = 0;
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    UniqueFd socket = unixSocket(0);
    if (!socket) return refused(errno);
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) == 0) {
      if (::listen(socket.get(), kBacklog) != 0) return refused(errno);
      listener = std::move(socket);
      recordCoverage(kInstanceSocketCoverage, Coverage::Ran);
      return InstanceRole::Listening;
    }
    if (errno != EADDRINUSE) return refused(errno);
    switch (meetListeningPeer(name, refusal)) {
      case Meeting::Met: recordCoverage(kInstanceSocketCoverage, Coverage::Ran); return InstanceRole::Connected;
      case Meeting::Stranger: return InstanceRole::Blinded;
      case Meeting::NotAccepted: break;
    }
    // The platform's policy may refuse connections between the apps of different users.
    if (refusal == EACCES || refusal == EPERM) return refused(refusal);
    pauseMs(kConnectRetryMs);  // its holder may not listen yet
  }
  // Bound without listening, or a backlog kept full.
  char what[64];
  std::snprintf(what, sizeof what, "is bound by a process that does not accept (%s)", std::strerror(refusal));
  reportBlinded(name, what);
  return InstanceRole::Blinded;
}

void serveInstanceSocket(int listener, const char* name) {
  for (;;) {
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        pauseMs(kResourceWaitMs);
        continue;
      }
      return;  // the socket failed
    }
    UniqueFd connection(accepted);
    meetConnectedPeer(connection.get(), name);
  }
}

}  // namespace risk
