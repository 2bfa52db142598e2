#include "host/executable_machine.h"

#include <fstream>
#include <vector>

#include "host/tests/test_jvm.h"

namespace risk {
namespace {

TEST(ElfMachine, ReadsTheLittleEndianFieldOfLongEnoughHeaders) {
  struct Case {
    std::vector<unsigned char> header;
    int32_t machine;
  } cases[] = {
      {{}, 0},
      {std::vector<unsigned char>(19, 0x3E), 0},
      {[] { std::vector<unsigned char> h(52); h[18] = 0x3E; return h; }(), 62},
      {[] { std::vector<unsigned char> h(20); h[18] = 0xB7; return h; }(), 183},
      {[] { std::vector<unsigned char> h(52); h[18] = 0x03; h[19] = 0x01; return h; }(), 0x103},
  };
  for (const Case& c : cases) EXPECT_EQ(elfMachine(c.header.data(), c.header.size()), c.machine);
}

class ExecutableMachineTest : public test::JvmTest {};

TEST_F(ExecutableMachineTest, DetectedThroughJavaMatchesTheExecutable) {
  std::vector<unsigned char> header(52);
  std::ifstream("/proc/self/exe", std::ios::binary).read(reinterpret_cast<char*>(header.data()), 52);
  detectExecutableMachine(env_);
  EXPECT_EQ(executableMachine(), elfMachine(header.data(), header.size()));
  EXPECT_NE(executableMachine(), 0);
  const bool x86 = executableMachine() == 3 || executableMachine() == 62;
  EXPECT_EQ(runsTranslated(), x86);
}

}  // namespace
}  // namespace risk
