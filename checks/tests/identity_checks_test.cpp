#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>

#include "checks/check_steps.h"
#include "checks/instance_socket.h"
#include "checks/tests/recorded_events.h"
#include "events/risk_event.h"

namespace risk {
namespace {

using test::RecordedEvents;

constexpr char kGreeting[] = "risk-instance/1\n";

std::string socketNameOf(const std::string& packageName) {
  InstanceSocketName name;
  nameInstanceSocket(packageName.c_str(), name);
  return name;
}

TEST(IdentityChecks, NamesTheSocketFromThePackage) {
  EXPECT_EQ(socketNameOf("com.example.app"), "com.example.app.instance");
  EXPECT_EQ(socketNameOf(std::string(98, 'b')), std::string(98, 'b') + ".instance") << "the longest that fits";
  const std::string longName(200, 'a');
  const std::string first = socketNameOf(longName + "1");
  const std::string second = socketNameOf(longName + "2");
  EXPECT_EQ(first.size(), sizeof(sockaddr_un::sun_path) - 1);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.substr(first.size() - 9), ".instance");
  EXPECT_EQ(first.substr(0, 10), longName.substr(0, 10));
}

// A socket name of this test's own: test processes of other trees may run at the same time.
std::string uniqueName(const char* what) {
  return std::string("risk.checks.test.") + what + "." + std::to_string(::getpid());
}

UniqueFd connectTo(const std::string& name) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) fd.close();
  return fd;
}

// What the listener sent before it closed the connection (an end or a reset); "<open>" when it
// still holds it after 5 s.
std::string readUntilClosed(int fd) {
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string received;
  char buffer[256];
  for (;;) {
    const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
    if (count > 0) {
      received.append(buffer, static_cast<size_t>(count));
    } else {
      return count == 0 || errno == ECONNRESET ? received : received + "<open>";
    }
  }
}

class ServedSocket {
 public:
  explicit ServedSocket(const std::string& name) : name_(name) {
    role_ = takeInstanceSocket(name_.c_str(), listener_);
    if (role_ == InstanceRole::Listening) {
      server_ = std::thread([this] { serveInstanceSocket(listener_.get(), name_.c_str()); });
    }
  }
  ~ServedSocket() {
    ::shutdown(listener_.get(), SHUT_RDWR);  // the socket fails, so the server ends
    if (server_.joinable()) server_.join();
  }
  ServedSocket(const ServedSocket&) = delete;
  ServedSocket& operator=(const ServedSocket&) = delete;
  InstanceRole role() const { return role_; }

 private:
  std::string name_;
  UniqueFd listener_;
  InstanceRole role_;
  std::thread server_;
};

// Peers that send junk, nothing or a flood are dropped after a bounded read and time; the
// listener then still greets an instance, and a later instance of the same uid is met without
// a report.
TEST(IdentityChecks, DropsBadPeersAndServesTheNextOne) {
  RecordedEvents events;
  const std::string name = uniqueName("peers");
  ServedSocket served(name);
  ASSERT_EQ(served.role(), InstanceRole::Listening);

  UniqueFd junk = connectTo(name);
  ASSERT_TRUE(junk);
  ASSERT_GT(::send(junk.get(), "GET / HTTP/1.0\r\n\r\n", 18, MSG_NOSIGNAL), 0);
  EXPECT_EQ(readUntilClosed(junk.get()), "");

  const auto silentStart = std::chrono::steady_clock::now();
  UniqueFd silent = connectTo(name);
  ASSERT_TRUE(silent);
  EXPECT_EQ(readUntilClosed(silent.get()), "");
  EXPECT_GE(std::chrono::steady_clock::now() - silentStart, kPeerGreetingLimit / 2) << "it waits for a greeting";

  UniqueFd flood = connectTo(name);
  ASSERT_TRUE(flood);
  const std::string block(64 * 1024, 'x');
  for (int i = 0; i < 64 && ::send(flood.get(), block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0; ++i) {
  }
  EXPECT_EQ(readUntilClosed(flood.get()), "");

  // A greeting cut short, then the end of the peer's sending.
  UniqueFd partial = connectTo(name);
  ASSERT_TRUE(partial);
  ::send(partial.get(), kGreeting, 5, MSG_NOSIGNAL);
  ::shutdown(partial.get(), SHUT_WR);
  EXPECT_EQ(readUntilClosed(partial.get()), "");

  UniqueFd instance = connectTo(name);
  ASSERT_TRUE(instance);
  ::send(instance.get(), kGreeting, sizeof kGreeting - 1, MSG_NOSIGNAL);
  EXPECT_EQ(readUntilClosed(instance.get()), kGreeting);

  UniqueFd later;
  EXPECT_EQ(takeInstanceSocket(name.c_str(), later), InstanceRole::Connected);
  EXPECT_FALSE(later);
  EXPECT_EQ(events.count(), 0u) << "every peer had this process's uid";
}

// A child under another uid (and another user's range) meets this process on the socket: both
// sides report the peer once, each naming the other's uid; the child also reports its user.
TEST(IdentityChecks, ReportsAPeerOfAnotherUidOnBothSides) {
  if (!test::runsAsRoot()) GTEST_SKIP() << "needs root: a child switches to another uid";
  RecordedEvents events;
  const std::string name = uniqueName("uids");
  ServedSocket served(name);
  ASSERT_EQ(served.role(), InstanceRole::Listening);
  constexpr uid_t kOtherUid = 1010123;
  const pid_t child = ::fork();
  if (child == 0) {
    RecordedEvents childEvents;
    if (::setresgid(kOtherUid, kOtherUid, kOtherUid) != 0 || ::setresuid(kOtherUid, kOtherUid, kOtherUid) != 0) {
      ::_exit(2);
    }
    runIdentityChecks();  // no package recorded in this process: the user only
    UniqueFd unused;
    const bool met = takeInstanceSocket(name.c_str(), unused) == InstanceRole::Connected;
    const auto peers = childEvents.texts(EVENT_IDENTITY, 2);
    const auto users = childEvents.texts(EVENT_IDENTITY, 3);
    const bool reported = peers.size() == 1 &&
                          peers[0] == "@" + name + " is held by uid 0 (pid " + std::to_string(::getppid()) +
                                          "), an instance of the application" &&
                          users == std::vector<std::string>{"runs as uid 1010123 of user 10"};
    ::_exit(met && reported ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's reports (2: it could not switch its uid)";
  ASSERT_TRUE(events.waitFor(EVENT_IDENTITY, 2));
  EXPECT_EQ(events.texts(EVENT_IDENTITY, 2),
            std::vector<std::string>{"uid 1010123 (pid " + std::to_string(child) + ") connected to @" + name +
                                     ", an instance of the application"});

  runIdentityChecks();
  EXPECT_TRUE(events.texts(EVENT_IDENTITY, 3).empty()) << "this process runs as uid 0";
}

// The socket is made through the C library, so it is closed through it too: a close the
// sanitizers do not see leaves its number looking open, and the next owner of that number on
// another thread (here a directory stream, whose open the C library makes inside) is reported.
TEST(IdentityChecks, TheListenerIsClosedWhereItWasMade) {
  const std::string name = socketNameOf("com.example.closed." + std::to_string(::getpid()));
  std::atomic<bool> closed{false};
  std::thread owner([&] {
    UniqueFd listener;
    EXPECT_EQ(takeInstanceSocket(name.c_str(), listener), InstanceRole::Listening);
    listener.close();
    closed.store(true, std::memory_order_relaxed);  // no ordering: the number's reuse is the kernel's
  });
  while (!closed.load(std::memory_order_relaxed)) std::this_thread::yield();
  DIR* directory = ::opendir("/");
  ASSERT_NE(directory, nullptr);
  EXPECT_EQ(::closedir(directory), 0);
  owner.join();
}

}  // namespace
}  // namespace risk
