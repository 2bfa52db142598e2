/*
 * Runs releaseWithRetry against a release that fails a set number of times and a sleep that only
 * records its argument, so the whole back-off is checked without waiting. Each case compares the
 * attempts, the sleep lengths and the logged warnings.
 */
#include "events/release_retry.h"

#include <gtest/gtest.h>

#include <vector>

#include "events/tests/test_support.h"

namespace risk {
namespace {

struct FailingRelease {
  int failuresLeft;
  int attempts = 0;
};

int releaseAfterFailures(void* state) {
  auto* release = static_cast<FailingRelease*>(state);
  ++release->attempts;
  // The count is tested before it drops: with failuresLeft 2 the calls return 1, 1, 0, which makes
  // three attempts.
  return release->failuresLeft-- > 0 ? 1 : 0;
}

std::vector<uint32_t>& sleeps() {
  static std::vector<uint32_t> value;
  return value;
}
void recordSleep(uint32_t microseconds) { sleeps().push_back(microseconds); }

TEST(ReleaseWithRetryTest, SleepsDoubleAndWarnBeyondOneMillisecond) {
  const struct {
    int failures;
    std::vector<uint32_t> sleeps;
    // Warnings start with the third failure and each later one adds another: 3 failures give 1, 16
    // give 14.
    size_t warnings;
  } cases[] = {
      {0, {}, 0},
      {1, {200}, 0},
      {2, {200, 400}, 0},
      {3, {200, 400, 800}, 1},
      {5, {200, 400, 800, 1600, 3200}, 3},
      {16, {200, 400, 800, 1600, 3200, 6400, 12800, 25600, 51200, 102400, 204800, 409600, 819200,
            1000000, 1000000, 1000000},
       14},
  };
  for (const auto& c : cases) {
    test::LogRecorder log;
    // The recording is static and outlives a case, so it must be emptied first.
    sleeps().clear();
    FailingRelease release{c.failures};
    releaseWithRetry(&releaseAfterFailures, &release, &recordSleep);
    EXPECT_EQ(release.attempts, c.failures + 1) << c.failures;
    EXPECT_EQ(sleeps(), c.sleeps) << c.failures;
    EXPECT_EQ(test::LogRecorder::count("event list still fail to unlock"), c.warnings) << c.failures;
  }
}

}  // namespace
}  // namespace risk
