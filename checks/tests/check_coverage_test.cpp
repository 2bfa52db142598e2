#include "checks/check_coverage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace risk {
namespace {

// A check reports with one call; its later report replaces the earlier; the text lists the
// checks that did not run, in the order they first reported, each with its errno and detail.
TEST(CheckCoverage, ListsTheChecksThatDidNotRun) {
  recordCoverage("test.listing", Coverage::Refused, EACCES, "tables");
  recordCoverage("test.socket", Coverage::Ran);
  recordCoverage("test.watch", Coverage::Unsupported, 0, "no such facility");
  recordCoverage("test.peer", Coverage::Blinded, 0, "name held by uid 10123");
  recordCoverage("test.socket", Coverage::Blinded);
  recordCoverage("test.watch", Coverage::Ran);
  const std::string text = coverageGapsText();
  const std::string expected = std::string("test.listing refused ") + std::strerror(EACCES) +
                               " (tables), test.socket blinded, test.peer blinded (name held by uid 10123)";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  EXPECT_EQ(text.rfind("environment checks: not run: ", 0), 0u) << text;
  EXPECT_EQ(text.find("test.watch"), std::string::npos) << "it ran in the end";
  CoverageEntry entry;
  ASSERT_TRUE(coverageOf("test.listing", entry));
  EXPECT_EQ(entry.state, Coverage::Refused);
  EXPECT_EQ(entry.error, EACCES);
  EXPECT_FALSE(coverageOf("test.never", entry));
}

}  // namespace
}  // namespace risk
