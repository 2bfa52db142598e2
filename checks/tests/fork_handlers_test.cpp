// A child forked from the application and not exec'd: it runs no checks, and it does not keep
// the listening instance socket, which no thread of it serves.
#include "checks/fork_handlers.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "checks/check_steps.h"
#include "checks/injection_watch.h"
#include "checks/instance_socket.h"
#include "checks/tests/abstract_socket.h"
#include "common/unique_fd.h"
#include "hostapi/runtime_context.h"

namespace risk {
namespace {

// The inode of the socket listening on the abstract name, from /proc/net/unix; 0 when none.
unsigned long listeningInode(const std::string& name) {
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);  // the header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, references, protocol, flags, type, state, path;
    unsigned long inode = 0;
    if (!(fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path)) continue;
    if (path == "@" + name && state == "01") return inode;
  }
  return 0;
}

// Whether the process holds a descriptor of the socket with that inode.
bool holdsSocket(pid_t pid, unsigned long inode) {
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path(), unreadable).string() == wanted) return true;
  }
  return false;
}

// Connects, greets and waits for the answer: the socket's thread is serving.
bool served(const std::string& name) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address;
  const socklen_t length = testing::abstractAddress(name, address);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) return false;
  static constexpr char kGreeting[] = "risk-instance/1\n";
  timeval limit{2, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char answer[sizeof kGreeting - 1];
  return ::send(fd.get(), kGreeting, sizeof answer, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof answer) &&
         ::recv(fd.get(), answer, sizeof answer, MSG_WAITALL) == static_cast<ssize_t>(sizeof answer);
}

TEST(ForkHandlers, ChildClosesTheInstanceSocketAndRunsNoChecks) {
  const std::string package = "risk.checks.fork." + std::to_string(::getpid());
  ASSERT_TRUE(recordRuntimeContext({package, "", ""}));
  prepareChecksForForks();
  armInjectionWatch();
  runIdentityChecks();
  InstanceSocketName name;
  nameInstanceSocket(package.c_str(), name);
  ASSERT_TRUE(served(name)) << "this process serves @" << name;
  const unsigned long inode = listeningInode(name);
  ASSERT_NE(inode, 0u);
  ASSERT_TRUE(holdsSocket(::getpid(), inode));

  int toChild[2];
  int fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(toChild[1]);
    const char armed = injectionArmed() ? 'a' : '-';
    char ignored;
    // Lives until the parent has looked at its descriptors.
    const bool told = ::write(fromChild[1], &armed, 1) == 1 && ::read(toChild[0], &ignored, 1) >= 0;
    ::_exit(told ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  char armed = '?';
  ASSERT_EQ(::read(fromChild[0], &armed, 1), 1);
  EXPECT_FALSE(holdsSocket(child, inode)) << "the child keeps the listening socket";
  EXPECT_EQ(armed, '-') << "the child's watch still reports";
  ::close(toChild[1]);
  ::close(fromChild[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(holdsSocket(::getpid(), inode)) << "the parent still serves it";
  EXPECT_TRUE(injectionArmed());
  EXPECT_TRUE(served(name));
}

}  // namespace
}  // namespace risk
