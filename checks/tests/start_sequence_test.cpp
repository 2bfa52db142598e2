#include <gtest/gtest.h>

#include <chrono>

#include "checks/check_threads.h"
#include "checks/environment_checks.h"
#include "testing/log_recorder.h"

namespace risk {
namespace {

// The sequence runs once per process; the end of its first pass is logged once.
TEST(StartSequence, RunsOnceAndLogsTheEndOfItsFirstPass) {
  testing::LogRecorder log(platform::LogPriority::Debug);
  startEnvironmentChecks();
  ASSERT_TRUE(waitForFirstPass(std::chrono::seconds(30)));
  startEnvironmentChecks();
  EXPECT_TRUE(firstPassDone());
  EXPECT_EQ(testing::LogRecorder::count("environment checks: first pass done"), 1);
}

}  // namespace
}  // namespace risk
