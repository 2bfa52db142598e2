#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "checks/screen_tool.h"
#include "checks/tests/abstract_socket.h"
#include "checks/tests/check_fixtures.h"
#include "common/unique_fd.h"
#include "platform/unix_listeners.h"

namespace risk {
namespace {

const char kHeader[] = "Num       RefCount Protocol Flags    Type St Inode Path\n";

std::string row(const std::string& path) {
  return "0000000000000000: 00000002 00000000 00010000 0001 01 263814" + (path.empty() ? "" : " " + path) + "\n";
}

TEST(ScreenTool, NamesTheFirstKnownSocket) {
  struct Case {
    std::string table;
    const char* tool;
  } cases[] = {
      {kHeader + row("/dev/socket/logdw") + row(""), ""},
      {kHeader + row("@scrcpy"), "scrcpy"},
      {kHeader + row("@scrcpy_3b1d9a6c"), "scrcpy"},
      {kHeader + row("@minicap") + row("@scrcpy"), "minicap"},
      {kHeader + row("@stfagent"), "stf"},
      {kHeader + row("/data/local/tmp/minicap"), ""},  // a file path, not the tool's socket
      {kHeader + row("@jdwp-control"), ""},
      {"0000000000000000: 00000002 00000000 00010000 0001 01 263814 @minitouch\r\n", "minitouch"},
      {"garbage without columns @scrcpy\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(findScreenToolIn(c.table), c.tool) << c.table;
}

std::string fixture(const char* name) {
  std::ifstream in(std::string(RISK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A device's table (system sockets, debugging and WebView sockets) shows no tool; with a tool's
// socket added, under its bare name or with a session suffix, each entry of the material names
// its tool.
TEST(ScreenTool, EveryToolOfTheMaterialInACapturedTable) {
  const std::string device = fixture("proc_net_unix.android");
  ASSERT_NE(device.find("@jdwp-control"), std::string::npos);
  EXPECT_EQ(findScreenToolIn(device), "");
  const ScreenToolTable tools = screenToolSockets();
  ASSERT_GT(tools.count, 0u);
  for (size_t i = 0; i < tools.count; ++i) {
    const std::string socket = tools.entries[i].namePrefix;
    for (const std::string& name : {socket, socket + "_4f1c9a20"}) {
      EXPECT_EQ(findScreenToolIn(device + row(name)), tools.entries[i].shortName) << name;
    }
  }
}

TEST(ScreenTool, ReadsTheDeviceSocketTable) {
  testing::DeviceRoot device;
  ASSERT_FALSE(device.path().empty());
  std::filesystem::create_directories(device.path() + "/proc/net");
  std::filesystem::copy_file(std::string(RISK_TEST_DATA_DIR) + "/proc_net_unix.scrcpy", device.path() + "/proc/net/unix");
  EXPECT_EQ(findScreenTool(), "scrcpy");
  std::filesystem::remove(device.path() + "/proc/net/unix");
  EXPECT_EQ(findScreenTool(), "");
}

// A table flooded by another process is read only up to its bound: a tool listed within it is
// found, one listed past it is not (nor one on the line the bound cuts).
TEST(ScreenTool, ReadsAFloodedTableUpToItsBound) {
  testing::DeviceRoot device;
  ASSERT_FALSE(device.path().empty());
  std::filesystem::create_directories(device.path() + "/proc/net");
  std::string filler;
  while (filler.size() <= platform::kMaxUnixSocketBytes) filler += row("/dev/socket/logdw");
  std::string cut = kHeader;
  while (cut.size() + row("@minicap").size() / 2 < platform::kMaxUnixSocketBytes) cut += row("/dev/socket/logdw");
  while (cut.size() < platform::kMaxUnixSocketBytes - row("@minicap").size() / 2) cut += "x";
  struct Case {
    std::string table;
    const char* tool;
  } cases[] = {{kHeader + row("@minicap") + filler, "minicap"},
               {kHeader + filler + row("@minicap"), ""},
               {cut + row("@minicap"), ""}};
  for (const Case& c : cases) {
    std::ofstream(device.path() + "/proc/net/unix", std::ios::binary | std::ios::trunc) << c.table;
    EXPECT_EQ(findScreenTool(), c.tool) << c.table.size();
  }
}

// A socket of this process with a tool's abstract name: the kernel's dump of listeners sees it
// once it listens, not while it is only bound.
TEST(ScreenTool, AsksTheKernelForListenersAlone) {
  const std::string name = "scrcpy_test_" + std::to_string(::getpid());
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0), &::close);
  ASSERT_TRUE(socket);
  sockaddr_un address;
  const socklen_t length = testing::abstractAddress(name, address);
  ASSERT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
  const auto keepAll = [](std::string_view, void*) { return true; };
  if (const int error = platform::visitUnixSocketNames(platform::UnixSocketSource::Diag, keepAll, nullptr)) {
    GTEST_SKIP() << "no socket-diagnosis netlink here (qemu-user does not carry it): " << std::strerror(error);
  }
  const unsigned tableUses = platform::unixSocketSourceUses(platform::UnixSocketSource::Table);
  const unsigned diagUses = platform::unixSocketSourceUses(platform::UnixSocketSource::Diag);
  EXPECT_EQ(findScreenTool(), "");
  ASSERT_EQ(::listen(socket.get(), 1), 0);
  EXPECT_EQ(findScreenTool(), "scrcpy");
  EXPECT_EQ(platform::unixSocketSourceUses(platform::UnixSocketSource::Diag), diagUses + 2);
  EXPECT_EQ(platform::unixSocketSourceUses(platform::UnixSocketSource::Table), tableUses);
}

// Refused as Android 10 refuses apps (EACCES): the dump, then the table. Each refusal is asked
// at most once (the dump not at all where it was refused already, as under qemu-user); then the
// check finds nothing without asking. In a child, as the refusals are kept for the process's
// life.
TEST(ScreenTool, ARefusedSourceIsNotAskedAgain) {
  const std::string name = "minicap_test_" + std::to_string(::getpid());
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0), &::close);
  ASSERT_TRUE(socket);
  sockaddr_un address;
  const socklen_t length = testing::abstractAddress(name, address);
  ASSERT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(socket.get(), 1), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    using platform::UnixSocketSource;
    const unsigned diagBefore = platform::unixSocketSourceUses(UnixSocketSource::Diag);
    const unsigned tableBefore = platform::unixSocketSourceUses(UnixSocketSource::Table);
    const auto uses = [&](UnixSocketSource source) {
      return platform::unixSocketSourceUses(source) - (source == UnixSocketSource::Diag ? diagBefore : tableBefore);
    };
    int faults = 0;
    platform::refuseUnixSocketSource(UnixSocketSource::Diag, EACCES);
    faults |= findScreenTool() != "minicap" ? 1 : 0;  // from the table
    faults |= findScreenTool() != "minicap" ? 2 : 0;
    const unsigned diagAsked = uses(UnixSocketSource::Diag);
    faults |= diagAsked > 1 || uses(UnixSocketSource::Table) != 2 ? 4 : 0;
    platform::refuseUnixSocketSource(UnixSocketSource::Diag, 0);
    platform::refuseUnixSocketSource(UnixSocketSource::Table, EACCES);
    faults |= findScreenTool() != "" ? 8 : 0;
    faults |= findScreenTool() != "" ? 16 : 0;
    faults |= uses(UnixSocketSource::Diag) != diagAsked || uses(UnixSocketSource::Table) != 3 ? 32 : 0;
    ::_exit(faults);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "fault bits";
}

}  // namespace
}  // namespace risk
