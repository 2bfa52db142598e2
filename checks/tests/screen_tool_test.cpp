#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "checks/screen_tool.h"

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

TEST(ScreenTool, ReadsTheDeviceSocketTable) {
  const std::string root = std::filesystem::temp_directory_path() / "screen-tool-root";
  std::filesystem::create_directories(root + "/proc/net");
  std::filesystem::copy_file(std::string(RISK_TEST_DATA_DIR) + "/proc_net_unix.scrcpy", root + "/proc/net/unix",
                             std::filesystem::copy_options::overwrite_existing);
  ::setenv("RISK_FS_ROOT", root.c_str(), 1);
  EXPECT_EQ(findScreenTool(), "scrcpy");
  std::filesystem::remove(root + "/proc/net/unix");
  EXPECT_EQ(findScreenTool(), "");
  ::unsetenv("RISK_FS_ROOT");
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace risk
