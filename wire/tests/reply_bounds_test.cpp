// Replies built to make the reader work hard: floods of fields, huge tokens, empty tokens.
#include <gtest/gtest.h>

#include "wire/envelope.h"
#include "wire/message_scan.h"
#include "wire/tests/peak_memory.h"

namespace risk {
namespace {

constexpr size_t kMiB = 1024 * 1024;
// The largest text the payload container hands the reader.
constexpr size_t kLargestResponse = 32 * kMiB;

std::string varint(uint64_t value) {
  std::string out;
  for (; value >= 0x80; value >>= 7) out.push_back(static_cast<char>((value & 0x7f) | 0x80));
  out.push_back(static_cast<char>(value));
  return out;
}

std::string bytesField(uint32_t number, const std::string& bytes) {
  return varint(number << 3 | 2) + varint(bytes.size()) + bytes;
}

std::string varintField(uint32_t number, uint64_t value) {
  return varint(number << 3) + varint(value);
}

std::string envelope(const std::string& reply) {
  return varintField(1, 1002) + bytesField(2, reply) + varintField(3, 0);
}

// `field` (a whole encoded field) repeated until the text is `size` bytes long.
std::string floodedTo(std::string text, const std::string& field, size_t size) {
  text.reserve(size);
  while (text.size() + field.size() <= size) text += field;
  return text;
}

MessageScan scanEnvelope(const std::string& bytes) {
  return scanMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                     kResponseEnvelopeLimits);
}

const std::string kReply = bytesField(1, "tok") + bytesField(2, "inst");

TEST(ReplyBoundsTest, FieldsWithinTheLimitsAreRead) {
  // A later server's additions: up to the unknown limit, and known fields repeated up to the
  // field limit (the last one wins).
  std::string unknown = envelope(kReply);
  for (size_t i = 0; i < kResponseEnvelopeLimits.maxUnknownFields; ++i) {
    unknown += varintField(static_cast<uint32_t>(4 + i), i);
  }
  EXPECT_EQ(readTokenResponse(unknown).code, 0);
  std::string repeated = envelope(kReply);
  while (scanEnvelope(repeated + varintField(3, 0)).accepted) repeated += varintField(3, 0);
  EXPECT_EQ(scanEnvelope(repeated).fields, kResponseEnvelopeLimits.maxFields);
  EXPECT_EQ(readTokenResponse(repeated).code, 0);

  std::string replyWithUnknown = kReply;
  for (size_t i = 0; i < kTokenReplyLimits.maxUnknownFields; ++i) replyWithUnknown += varintField(9, 1);
  const TokenResponse read = readTokenResponse(envelope(replyWithUnknown));
  EXPECT_EQ(read.code, 0);
  EXPECT_EQ(read.token, "tok");
}

TEST(ReplyBoundsTest, OneFieldPastALimitIsNotAMessage) {
  std::string unknown = envelope(kReply);
  for (size_t i = 0; i <= kResponseEnvelopeLimits.maxUnknownFields; ++i) unknown += varintField(4, 0);
  EXPECT_EQ(readTokenResponse(unknown).code, kResponseNotAMessage);
  std::string repeated = envelope(kReply);
  while (repeated.size() < 100) repeated += varintField(1, 1002);
  EXPECT_GT(scanEnvelope(repeated).fields, kResponseEnvelopeLimits.maxFields);
  EXPECT_EQ(readTokenResponse(repeated).code, kResponseNotAMessage);
  std::string replyFlood = kReply;
  for (size_t i = 0; i <= kTokenReplyLimits.maxUnknownFields; ++i) replyFlood += varintField(9, 1);
  EXPECT_EQ(readTokenResponse(envelope(replyFlood)).code, kResponseNotAMessage);
}

// A valid envelope followed by millions of two-byte fields, unknown or known: the walk stops
// one field past the limit, and protobuf-c never sees the reply.
TEST(ReplyBoundsTest, FieldFloodOfTheLargestResponseIsRefusedCheaply) {
  const struct {
    const char* name;
    std::string field;
    size_t limit;
  } floods[] = {
      {"unknownFields", varintField(4, 0), kResponseEnvelopeLimits.maxUnknownFields},
      {"knownFieldRepeated", varintField(3, 0), kResponseEnvelopeLimits.maxFields},
  };
  for (const auto& flood : floods) {
    const std::string response = floodedTo(envelope(kReply), flood.field, kLargestResponse);
    ASSERT_GT(response.size(), kLargestResponse - 4) << flood.name;
    const MessageScan scan = scanEnvelope(response);
    EXPECT_FALSE(scan.accepted) << flood.name;
    EXPECT_LE(scan.fields, kResponseEnvelopeLimits.maxFields + 1) << flood.name;

    TokenResponse read;
    const long long growth = test::peakGrowthBytes([&] { read = readTokenResponse(response); });
    EXPECT_EQ(read.code, kResponseNotAMessage) << flood.name;
    if (test::kMemoryMeasurable && growth >= 0) {
      EXPECT_LT(growth, static_cast<long long>(kMiB)) << flood.name;
      RecordProperty(std::string(flood.name) + "PeakGrowthBytes", std::to_string(growth));
    }
  }
}

// The other way to fill a reply: one token as large as the container allows. Reading it keeps
// at most two copies beside the response itself.
TEST(ReplyBoundsTest, LargestTokenCostsAtMostTwoCopies) {
  const std::string token(kLargestResponse - 64, 't');
  const std::string response = envelope(bytesField(1, token));
  TokenResponse read;
  const long long growth = test::peakGrowthBytes([&] { read = readTokenResponse(response); });
  ASSERT_EQ(read.code, 0);
  EXPECT_EQ(read.token.size(), token.size());
  if (test::kMemoryMeasurable && growth >= 0) {
    EXPECT_LT(growth, static_cast<long long>(2 * kLargestResponse + 4 * kMiB));
    RecordProperty("largestTokenPeakGrowthBytes", std::to_string(growth));
  }
}

TEST(ReplyBoundsTest, EmptyTokenIsAFailure) {
  const struct {
    const char* name;
    std::string reply;
  } cases[] = {
      {"empty", bytesField(1, "")},
      {"emptyWithInstallationId", bytesField(1, "") + bytesField(2, "inst")},
      {"startsWithNul", bytesField(1, std::string("\0tok", 4))},
  };
  for (const auto& c : cases) {
    const TokenResponse read = readTokenResponse(envelope(c.reply));
    EXPECT_EQ(read.code, kTokenEmpty) << c.name;
    EXPECT_TRUE(read.token.empty()) << c.name;
    EXPECT_TRUE(read.installationId.empty()) << c.name;
  }
}

}  // namespace
}  // namespace risk
