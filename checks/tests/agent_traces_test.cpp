// An instrumentation agent's threads and its injector's pipes, made by the fixture library and the
// test in a forked child (threads and descriptors last as long as the process).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "checks/agent_traces.h"
#include "checks/hook_frameworks.h"
#include "injection_test_support.h"

namespace risk {
namespace {

std::string textsOf(const std::vector<MaterialFinding>& findings) {
  std::string text;
  for (const MaterialFinding& finding : findings) text += "[" + std::to_string(finding.code) + " " + finding.text + "]";
  return text;
}

TEST(AgentTraces, NoneInAPlainProcess) {
  std::vector<MaterialFinding> findings;
  findAgentTraces(findings);
  EXPECT_EQ(textsOf(findings), "");
}

std::string agentProblems() {
  const testing::InjectionFixture fixture(CHECKS_INJECTION_FIXTURE);
  if (!fixture.loaded()) return "no fixture";
  std::vector<MaterialFinding> findings;
  // GLib's main loop thread alone is any GLib application's.
  if (!fixture.startNamedThread("gmain")) return "no thread";
  findAgentTraces(findings);
  if (!findings.empty()) return "gmain alone: " + textsOf(findings);

  const std::string directory = std::filesystem::temp_directory_path() / ("agent-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const std::string pipe = directory + "/linjector-7";
  if (::mkfifo(pipe.c_str(), 0600) != 0) return "no fifo";
  const int fd = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);  // read-write: no wait for a peer
  if (fd < 0 || !fixture.startNamedThread("gum-js-loop") || !fixture.startNamedThread("gdbus")) return "no traces";
  const std::string expected = "[36 thread gum-js-loop, threads gmain and gdbus, descriptor " + std::to_string(fd) +
                               " to " + pipe + "]";
  for (int i = 0; i < 200; ++i) {  // the threads name themselves as they start
    findings.clear();
    findAgentTraces(findings);
    if (textsOf(findings) == expected) break;
    ::usleep(10000);
  }
  std::filesystem::remove_all(directory);
  return textsOf(findings) == expected ? "ok" : "found " + textsOf(findings) + ", expected " + expected;
}

TEST(AgentTracesDeathTest, ThreadsByNameAndTheInjectorsPipe) { EXPECT_IN_CHILD(agentProblems()); }

}  // namespace
}  // namespace risk
