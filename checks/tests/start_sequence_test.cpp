#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "checks/check_threads.h"
#include "checks/environment_checks.h"
#include "platform/log_capture.h"

namespace risk {
namespace {

std::mutex linesMutex;
std::vector<std::string> debugLines;

void keepDebugLines(platform::LogPriority priority, const char* message) {
  if (priority != platform::LogPriority::Debug) return;
  std::lock_guard<std::mutex> lock(linesMutex);
  debugLines.emplace_back(message);
}

// The sequence runs once per process; the end of its first pass is logged once.
TEST(StartSequence, RunsOnceAndLogsTheEndOfItsFirstPass) {
  platform::setLogObserver(&keepDebugLines);
  startEnvironmentChecks();
  ASSERT_TRUE(waitForFirstPass(std::chrono::seconds(30)));
  startEnvironmentChecks();
  EXPECT_TRUE(firstPassDone());
  platform::setLogObserver(nullptr);
  std::lock_guard<std::mutex> lock(linesMutex);
  int done = 0;
  for (const std::string& line : debugLines) done += line == "environment checks: first pass done";
  EXPECT_EQ(done, 1);
}

}  // namespace
}  // namespace risk
