#include "host/executable_machine.h"

#include <fstream>
#include <vector>

#include "host/tests/jvm/test_jvm.h"
#include "platform/executable_machine.h"

namespace risk {
namespace {

class ExecutableMachineTest : public test::JvmTest {};

TEST_F(ExecutableMachineTest, DetectedThroughJavaMatchesTheExecutable) {
  std::vector<unsigned char> header(52);
  std::ifstream("/proc/self/exe", std::ios::binary).read(reinterpret_cast<char*>(header.data()), 52);
  detectExecutableMachine(env_);
  EXPECT_EQ(platform::executableMachine(), platform::elfMachine(header.data(), header.size()));
  EXPECT_NE(platform::executableMachine(), 0);
  const bool x86 = platform::executableMachine() == 3 || platform::executableMachine() == 62;
  EXPECT_EQ(platform::runsTranslated(), x86);
}

}  // namespace
}  // namespace risk
