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
  EXPECT_FALSE(platform::runsTranslated()) << "the library runs natively in the test's own executable";
}

}  // namespace
}  // namespace risk
