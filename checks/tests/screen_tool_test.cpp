#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "checks/screen_tool.h"
#include "checks/tests/check_fixtures.h"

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

// The table is read up to 4 MiB: a tool listed within it is found, one listed past it is not.
TEST(ScreenTool, ReadsAHugeTableUpToItsBound) {
  testing::DeviceRoot device;
  ASSERT_FALSE(device.path().empty());
  std::filesystem::create_directories(device.path() + "/proc/net");
  std::string filler;
  while (filler.size() <= (4u << 20)) filler += row("/dev/socket/logdw");
  struct Case {
    std::string table;
    const char* tool;
  } cases[] = {{kHeader + row("@minicap") + filler, "minicap"}, {kHeader + filler + row("@minicap"), ""}};
  for (const Case& c : cases) {
    std::ofstream(device.path() + "/proc/net/unix", std::ios::binary | std::ios::trunc) << c.table;
    EXPECT_EQ(findScreenTool(), c.tool);
  }
}

}  // namespace
}  // namespace risk
