// The census of executable mappings that belong to no library: mapping lists stand in for the
// process's (a fixture root holds /proc/self/maps), taken at the census and at later rounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/code_census.h"
#include "checks/tests/device_under_test.h"

namespace risk {
namespace {

std::vector<std::string> newcomerTexts(CodeCensus& census, testing::DeviceUnderTest& device, const std::string& maps) {
  device.addFile("/proc/self/maps", maps);
  std::vector<std::string> texts;
  for (const MaterialFinding& finding : census.newcomers(*MappingList::readNow())) {
    texts.push_back(std::to_string(finding.code) + " " + finding.text);
  }
  return texts;
}

// A JVM's list at the census: its code cache (committed code before the rest of the reserve),
// the C library, the heap.
const std::string kAtCensus =
    "7f0000000000-7f0000001000 rwxp 00000000 00:00 0 \n"
    "7f0000001000-7f0010000000 ---p 00000000 00:00 0 \n"
    "7f2000000000-7f2000100000 r-xp 00028000 fe:00 1234 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7f3000000000-7f3000100000 rw-p 00000000 00:00 0 \n";

TEST(CodeCensus, NewCodeOutsideLibrariesAndTheRuntimesOwnOnce) {
  testing::DeviceUnderTest device;
  ASSERT_TRUE(device.ready());
  CodeCensus census;
  EXPECT_EQ(newcomerTexts(census, device, kAtCensus + "7f5000000000-7f5000001000 r-xp 0 00:01 9 /memfd:x\n"),
            std::vector<std::string>{}) << "nothing before the census is taken";
  device.addFile("/proc/self/maps", kAtCensus);
  census.take(*MappingList::readNow());

  // The code cache commits more of its reserve, splitting it; ART's JIT memory file; a system
  // library mapped by hand; data mapped from anywhere: none is foreign code.
  const std::string runtime =
      "7f0000000000-7f0000003000 rwxp 00000000 00:00 0 \n"
      "7f0000003000-7f0000004000 r-xp 00000000 00:00 0 \n"
      "7f0000004000-7f0010000000 ---p 00000000 00:00 0 \n"
      "7f2000000000-7f2000100000 r-xp 00028000 fe:00 1234 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
      "7f4000000000-7f4000001000 r-xp 00000000 00:01 77 /memfd:jit-cache (deleted)\n"
      "7f4100000000-7f4100001000 r-xp 00000000 fe:00 99 /usr/lib/x86_64-linux-gnu/libz.so.1\n"
      "7f4200000000-7f4200001000 r--p 00000000 fe:00 98 /data/local/tmp/notes.txt\n";
  EXPECT_EQ(newcomerTexts(census, device, runtime), std::vector<std::string>{});

  const std::string injected = runtime +
      "7f5000000000-7f5000001000 r-xp 00000000 00:01 2051 /memfd:frida-agent-64.so (deleted)\n"
      "7f5100000000-7f5100002000 rwxp 00000000 00:00 0 \n"
      "7f5200000000-7f5200001000 r-xp 00000000 fe:00 55 /data/local/tmp/libpayload.so\n"
      "7f5300000000-7f5300001000 r-xp 00000000 fe:00 56 /tmp/x/libgone.so (deleted)\n"
      "7f5400000000-7f5400001000 r-xp 00000000 00:00 0 [anon:payload]\n"
      "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0 [vsyscall]\n";
  const std::vector<std::string> expected = {
      "38 anonymous code at 0x7f5100000000-0x7f5100002000",
      "36 mapped file /memfd:frida-agent-64.so (deleted)",
      "38 executable mapping of /data/local/tmp/libpayload.so",
      "38 executable mapping of /tmp/x/libgone.so (deleted)",
      "38 executable mapping of [anon:payload]",
  };
  EXPECT_EQ(newcomerTexts(census, device, injected), expected);
  EXPECT_EQ(newcomerTexts(census, device, injected), std::vector<std::string>{}) << "each once";
}

}  // namespace
}  // namespace risk
