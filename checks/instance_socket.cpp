#include "checks/instance_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

#include "events/report_queue.h"
#include "events/risk_event.h"
#include "platform/syscall.h"

namespace risk {
namespace {

constexpr uint32_t kCodeForeignPeer = 2;
constexpr char kNameSuffix[] = ".instance";
constexpr size_t kMaxNameBytes = sizeof(sockaddr_un::sun_path) - 1;  // after the zero byte
constexpr char kGreeting[] = "risk-instance/1\n";
constexpr size_t kGreetingBytes = sizeof kGreeting - 1;
constexpr int kBacklog = 8;
constexpr int kConnectAttempts = 3;
constexpr auto kConnectRetryDelay = std::chrono::milliseconds(50);
constexpr auto kResourceWait = std::chrono::seconds(1);

std::atomic<bool> foreignPeerReported{false};

uint64_t digestOf(const std::string& text) {  // FNV-1a
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

socklen_t abstractAddress(const std::string& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const size_t length = std::min(name.size(), kMaxNameBytes);
  std::memcpy(address.sun_path + 1, name.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

UniqueFd unixSocket(int flags) {
  return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0), &sys::close);
}

// Receives the greeting within the time limit; false for anything else: other bytes, silence,
// or an end before the whole text. Never reads more than the greeting's length.
bool receiveGreeting(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kPeerGreetingLimit;
  size_t matched = 0;
  char buffer[kGreetingBytes];
  while (matched < kGreetingBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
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

const char* peerKind(bool instance) {
  return instance ? "an instance of the application" : "not an instance of the application";
}

bool firstForeignPeer(const ucred& peer) {
  return peer.uid != ::geteuid() && !foreignPeerReported.exchange(true);
}

// Listening side: the peer that connected.
void meetConnectedPeer(int connection, const std::string& name) {
  ucred peer{};
  if (!peerCredentials(connection, peer)) return;
  const bool instance = receiveGreeting(connection);
  if (instance) sendGreeting(connection);
  if (firstForeignPeer(peer)) {
    reportEventf(EVENT_IDENTITY, kCodeForeignPeer, "uid %u (pid %d) connected to @%s, %s",
                 static_cast<unsigned>(peer.uid), static_cast<int>(peer.pid), name.c_str(), peerKind(instance));
  }
}

// Connecting side: the instance that holds the socket. False when it does not accept.
bool meetListeningPeer(const std::string& name) {
  UniqueFd connection = unixSocket(SOCK_NONBLOCK);
  sockaddr_un address;
  const socklen_t length = abstractAddress(name, address);
  if (!connection || ::connect(connection.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) return false;
  ucred peer{};
  if (!peerCredentials(connection.get(), peer)) return true;
  sendGreeting(connection.get());
  const bool instance = receiveGreeting(connection.get());
  if (firstForeignPeer(peer)) {
    reportEventf(EVENT_IDENTITY, kCodeForeignPeer, "@%s is held by uid %u (pid %d), %s", name.c_str(),
                 static_cast<unsigned>(peer.uid), static_cast<int>(peer.pid), peerKind(instance));
  }
  return true;
}

}  // namespace

std::string instanceSocketName(const std::string& packageName) {
  std::string name = packageName + kNameSuffix;
  if (name.size() <= kMaxNameBytes) return name;
  char digest[20];
  std::snprintf(digest, sizeof digest, "#%016" PRIx64, digestOf(packageName));
  const size_t kept = kMaxNameBytes - (sizeof kNameSuffix - 1) - std::strlen(digest);
  return packageName.substr(0, kept) + digest + kNameSuffix;
}

InstanceRole takeInstanceSocket(const std::string& name, UniqueFd& listener) {
  sockaddr_un address;
  const socklen_t length = abstractAddress(name, address);
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    UniqueFd socket = unixSocket(0);
    if (!socket) return InstanceRole::Unavailable;
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) == 0) {
      if (::listen(socket.get(), kBacklog) != 0) return InstanceRole::Unavailable;
      listener = std::move(socket);
      return InstanceRole::Listening;
    }
    if (errno != EADDRINUSE) return InstanceRole::Unavailable;
    if (meetListeningPeer(name)) return InstanceRole::Connected;
    std::this_thread::sleep_for(kConnectRetryDelay);  // its holder may not listen yet
  }
  return InstanceRole::Unavailable;
}

void serveInstanceSocket(int listener, const std::string& name) {
  for (;;) {
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::this_thread::sleep_for(kResourceWait);
        continue;
      }
      return;  // the socket failed
    }
    UniqueFd connection(accepted, &sys::close);
    meetConnectedPeer(connection.get(), name);
  }
}

}  // namespace risk
