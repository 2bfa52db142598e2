#include "host/executable_machine.h"

#include <fstream>
#include <vector>

#include "host/tests/jvm/test_jvm.h"

namespace risk {
namespace {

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
