#include "hostapi/host_bridge.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace risk {
namespace {

TEST(HostTextNames, EveryTextMethodHasItsOwnSevenCharacterName) {
  std::set<std::string> names;
  for (int i = 0; i < kHostTextCount; ++i) {
    std::string name = hostTextMethodName(static_cast<HostText>(i));
    EXPECT_EQ(name.size(), 7u) << i;
    EXPECT_EQ(name[0], 'f') << i;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(kHostTextCount));
  EXPECT_STREQ(hostTextMethodName(HostText::HostString), "f54d3eb");
  EXPECT_STREQ(hostTextMethodName(HostText::Fasten), "f88e8c0");
  EXPECT_STREQ(hostTextMethodName(HostText::Wifi), "f55da6d");
}

}  // namespace
}  // namespace risk
