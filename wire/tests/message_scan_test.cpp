/*
 * Feeds hand-written byte strings to the message scanner and compares its verdict with a table.
 * Pairs of rows sit on either side of a limit: a ten-byte varint passes and an eleven-byte one
 * fails, a length equal to the bytes left passes and one more fails. Only the encoding is judged,
 * so neither a schema nor protoc takes part.
 */
#include <gtest/gtest.h>

#include "wire/message_scan.h"

namespace risk {
namespace {

bool wellFormed(const std::string& bytes) {
  return isWellFormedMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(MessageScanTest, AcceptsEveryWireTypeAndRejectsWhatProtobufCMustNotSee) {
  const struct {
    const char* name;
    // Rows pass an explicit length because a literal holding a zero byte would otherwise end
    // there. Splitting "\x12\x03" "abc" keeps the hex escape from swallowing the letters.
    std::string bytes;
    // The fifth tag byte decides the 32-bit limit: 0x0f shifted by 28 ends at bit 31 and passes,
    // 0x1f reaches bit 32 and fails.
    bool expected;
  } cases[] = {
      {"empty", "", true},
      {"varint", std::string("\x08\x96\x01", 3), true},
      {"tenByteVarint", std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11), true},
      {"elevenByteVarint",
       std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12), false},
      {"fixed64", std::string("\x09", 1) + std::string(8, '\1'), true},
      {"fixed64Short", std::string("\x09", 1) + std::string(7, '\1'), false},
      {"fixed32", std::string("\x0d", 1) + std::string(4, '\1'), true},
      {"fixed32Short", std::string("\x0d\x01", 2), false},
      {"lengthExact", std::string("\x12\x03" "abc", 5), true},
      {"lengthPastEnd", std::string("\x12\x04" "abc", 5), false},
      {"lengthHuge", std::string("\x12\xff\xff\xff\xff\xff\xff\xff\xff\x7f", 10), false},
      {"largestFieldNumber", std::string("\xf8\xff\xff\xff\x0f\x00", 6), true},
      {"tagOver32Bits", std::string("\xf8\xff\xff\xff\x1f\x00", 6), false},
      {"tagOverlongShift", std::string("\x80\x80\x80\x80\x40\x00", 6), false},
      {"tagSixBytes", std::string("\x88\x80\x80\x80\x80\x00\x00", 7), false},
      {"nonMinimalTag", std::string("\x88\x00\x05", 3), true},
      {"fieldZero", std::string("\x00\x00", 2), false},
      {"startGroup", std::string("\x0b", 1), false},
      {"endGroup", std::string("\x0c", 1), false},
      {"wireType6", std::string("\x0e\x00", 2), false},
      {"tagCutShort", std::string("\x08\x01\x80", 3), false},
      {"valueMissing", std::string("\x08", 1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(wellFormed(c.bytes), c.expected) << c.name;
}

}  // namespace
}  // namespace risk
