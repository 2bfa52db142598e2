/*
 * Writes small tables into a device fixture, reads them back through DeviceLineReader and compares
 * the lines, including line ends, long lines and the byte bound.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/device_lines.h"
#include "checks/tests/device_under_test.h"

namespace risk {
namespace {

std::vector<std::string> linesOf(const char* devicePath, size_t maxBytes) {
  std::vector<std::string> lines;
  DeviceLineReader reader(devicePath, maxBytes);
  for (std::string line; reader.next(line);) lines.push_back(line);
  return lines;
}

TEST(DeviceLines, LinesUpToTheBound) {
  testing::DeviceUnderTest device;
  ASSERT_TRUE(device.ready());
  const std::string longLine(5000, 'x');
  struct Case {
    std::string text;
    size_t maxBytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 100, {}},
      {"a\nb\n", 100, {"a", "b"}},
      {"a\r\n\nlast without end", 100, {"a", "", "last without end"}},
      {longLine + "\n" + "after", 1 << 20, {longLine, "after"}},
      // Past the bound nothing more is read, and a line the bound cuts is not returned.
      {"first\n" + longLine + "\n", 4096, {"first"}},
  };
  // Each case overwrites the same file. In the last one "first" and its newline take 6 bytes, so
  // only 4090 of the 5000 characters fit within 4096 and the cut line is left out.
  for (const Case& c : cases) {
    device.addFile("/proc/table", c.text);
    EXPECT_EQ(linesOf("/proc/table", c.maxBytes), c.lines) << c.text.substr(0, 20);
  }
  // A missing file reads as no lines.
  EXPECT_TRUE(linesOf("/proc/no-such-table", 100).empty());
}

}  // namespace
}  // namespace risk
