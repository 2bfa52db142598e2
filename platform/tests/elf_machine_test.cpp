#include "platform/executable_machine.h"

#include <gtest/gtest.h>

#include <vector>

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
  for (const Case& c : cases) EXPECT_EQ(platform::elfMachine(c.header.data(), c.header.size()), c.machine);
}

}  // namespace
}  // namespace risk
