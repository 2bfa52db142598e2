#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "checks/check_coverage.h"
#include "checks/check_steps.h"
#include "checks/identity_checks.h"
#include "checks/instance_socket.h"
#include "checks/tests/abstract_socket.h"
#include "checks/tests/recorded_events.h"
#include "events/risk_event.h"
#include "platform/log_capture.h"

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
  sockaddr_un address;
  const socklen_t length = testing::abstractAddress(name, address);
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

// The users of vendors' dual-app features report (7, 3); every other user (the owner, work
// profiles, secondary and guest users, private spaces, secure folders) does not.
TEST(IdentityChecks, KnowsTheUsersOfDualAppFeatures) {
  struct Case {
    uid_t uid;
    bool dualApp;
  } cases[] = {
      {99910050, true},   // ukanth/afwall#574: a clone's uid under Xiaomi's dual apps
      {99900000, true},   // the same user's first uid
      {9510123, true},    // Samsung Dual Messenger's user 95
      {10123, false},     // the owner
      {1010123, false},   // user 10: a secondary user or a work profile
      {1110123, false},   // user 11: a private space or another profile
      {15010123, false},  // user 150: a secure folder
      {0, false},
  };
  for (const Case& c : cases) {
    std::string feature;
    EXPECT_EQ(dualAppFeatureOf(c.uid, feature), c.dualApp) << c.uid;
    EXPECT_EQ(feature.empty(), !c.dualApp) << c.uid;
  }
}

// The log as the checks write it, for the tests that expect a line.
class CapturedLog {
 public:
  CapturedLog() {
    lines().clear();
    platform::setLogObserver(&keep);
  }
  ~CapturedLog() { platform::setLogObserver(nullptr); }
  size_t countContaining(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex());
    return static_cast<size_t>(std::count_if(lines().begin(), lines().end(),
                                             [&](const std::string& line) { return line.find(text) != std::string::npos; }));
  }

 private:
  static void keep(platform::LogPriority, const char* message) {
    std::lock_guard<std::mutex> lock(mutex());
    lines().push_back(message);
  }
  static std::mutex& mutex() {
    static std::mutex shared;
    return shared;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> kept;
    return kept;
  }
};

// Runs `body` in a child switched to `uid` (group the same) and gives its exit status: 0 for
// success, 2 when it could not switch.
template <typename Body>
int runAs(uid_t uid, Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A process of another app id meets the listener: it is closed without the greeting, its side
// takes the holder for a stranger, and neither side reports.
TEST(IdentityChecks, AProcessOfAnotherAppIdGetsNothing) {
  if (!test::runsAsRoot()) GTEST_SKIP() << "needs root: a child switches to another uid";
  RecordedEvents events;
  const std::string name = uniqueName("stranger");
  ServedSocket served(name);
  ASSERT_EQ(served.role(), InstanceRole::Listening);
  const uid_t stranger = 10 * kUidsPerUser + appIdOf(::getuid()) + 123;
  const int status = runAs(stranger, [&] {
    RecordedEvents childEvents;
    UniqueFd raw = connectTo(name);
    if (!raw) return false;
    // The listener may close before the greeting is sent: that is the refusal too.
    const bool sent = ::send(raw.get(), kGreeting, sizeof kGreeting - 1, MSG_NOSIGNAL) > 0;
    if (!sent && errno != EPIPE && errno != ECONNRESET) return false;
    const bool closedUnanswered = readUntilClosed(raw.get()).empty();
    UniqueFd unused;
    const bool blinded = takeInstanceSocket(name.c_str(), unused) == InstanceRole::Blinded;
    CoverageEntry coverage;
    const bool recorded = coverageOf(kInstanceSocketCoverage, coverage) && coverage.state == Coverage::Blinded &&
                          coverage.detail.find("held by uid 0") != std::string::npos;
    return closedUnanswered && blinded && recorded && childEvents.count() == 0;
  });
  EXPECT_EQ(status, 0) << "the child's view (2: it could not switch its uid)";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(events.count(), 0u) << "a stranger is no instance";
}

// A process of any uid that binds the name first, listening or not, keeps the instances from
// meeting: the later process logs it once and records the check as blinded.
TEST(IdentityChecks, ASquatterOnTheNameBlindsTheCheck) {
  if (!test::runsAsRoot()) GTEST_SKIP() << "needs root: the squatter runs under another uid";
  for (const bool listening : {false, true}) {
    const std::string name = uniqueName(listening ? "squatter.listening" : "squatter.bound");
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t squatter = ::fork();
    if (squatter == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      constexpr uid_t kSquatter = 1010999;
      if (::setresgid(kSquatter, kSquatter, kSquatter) != 0 || ::setresuid(kSquatter, kSquatter, kSquatter) != 0) {
        ::_exit(2);
      }
      UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
      sockaddr_un address;
      const socklen_t length = testing::abstractAddress(name, address);
      const bool held = ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                        (!listening || ::listen(socket.get(), 8) == 0);
      const char done = held ? 'y' : 'n';
      (void)!::write(ready[1], &done, 1);
      char ignored;
      (void)!::read(release[0], &ignored, 1);  // until the test closes its end
      ::_exit(0);
    }
    ASSERT_GT(squatter, 0);
    ::close(ready[1]);
    ::close(release[0]);
    char done = 'n';
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(done, 'y');

    RecordedEvents events;
    CapturedLog log;
    UniqueFd listener;
    const InstanceRole role = takeInstanceSocket(name.c_str(), listener);
    UniqueFd again;
    takeInstanceSocket(name.c_str(), again);
    ::close(release[1]);
    ::waitpid(squatter, nullptr, 0);

    EXPECT_EQ(role, InstanceRole::Blinded) << listening;
    EXPECT_FALSE(listener);
    CoverageEntry coverage;
    ASSERT_TRUE(coverageOf(kInstanceSocketCoverage, coverage));
    EXPECT_EQ(coverage.state, Coverage::Blinded);
    EXPECT_NE(coverage.detail.find(listening ? "held by uid 1010999" : "does not accept"), std::string::npos)
        << coverage.detail;
    EXPECT_EQ(events.count(), 0u);
    if (!listening) {
      EXPECT_EQ(log.countContaining("instances of the application cannot meet"), 1u) << "logged once per process";
    }
  }
}

// A child of this process's app id under another user (user 10) meets this process on the
// socket: both sides report the peer once, each naming the other's uid; user 10 is no dual-app
// user, so the child reports no user.
TEST(IdentityChecks, ReportsAnInstanceUnderAnotherUserOnBothSides) {
  if (!test::runsAsRoot()) GTEST_SKIP() << "needs root: a child switches to another uid";
  RecordedEvents events;
  const std::string name = uniqueName("uids");
  ServedSocket served(name);
  ASSERT_EQ(served.role(), InstanceRole::Listening);
  const uid_t instance = 10 * kUidsPerUser + appIdOf(::getuid());
  const pid_t parent = ::getpid();
  const uid_t parentUid = ::getuid();
  const int status = runAs(instance, [&] {
    RecordedEvents childEvents;
    runIdentityChecks();  // no package recorded in this process: the user only
    UniqueFd unused;
    const bool met = takeInstanceSocket(name.c_str(), unused) == InstanceRole::Connected;
    const auto peers = childEvents.texts(EVENT_IDENTITY, 2);
    return met && peers.size() == 1 &&
           peers[0] == "@" + name + " is held by uid " + std::to_string(parentUid) + " (pid " + std::to_string(parent) +
                           "), an instance of the application" &&
           childEvents.texts(EVENT_IDENTITY, 3).empty();
  });
  EXPECT_EQ(status, 0) << "the child's reports (2: it could not switch its uid)";
  ASSERT_TRUE(events.waitFor(EVENT_IDENTITY, 2));
  const auto reported = events.texts(EVENT_IDENTITY, 2);
  ASSERT_EQ(reported.size(), 1u);
  const std::string prefix = "uid " + std::to_string(instance) + " (pid ";
  const std::string suffix = ") connected to @" + name + ", an instance of the application";
  EXPECT_EQ(reported[0].substr(0, prefix.size()), prefix) << reported[0];
  EXPECT_TRUE(reported[0].size() > suffix.size() &&
              reported[0].compare(reported[0].size() - suffix.size(), suffix.size(), suffix) == 0)
      << reported[0];

  runIdentityChecks();
  EXPECT_TRUE(events.texts(EVENT_IDENTITY, 3).empty()) << "this process runs as user 0";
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
