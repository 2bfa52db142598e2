#include "crypto/digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "crypto/md5.h"
#include "crypto/sm3.h"
#include "crypto/sm3_schedule.h"
#include "crypto/tests/hex_test_util.h"

namespace risk {
namespace {

struct DigestCase {
  std::string input;
  const char* expected;
};

TEST(DigestTest, Md5MatchesTheRfc1321TestSuite) {
  const DigestCase cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(md5Hex(c.input), c.expected) << '"' << c.input << '"';
    EXPECT_EQ(testing::toHex(md5Raw(c.input)), c.expected);
  }
}

TEST(DigestTest, Sha1MatchesTheFips180Examples) {
  const DigestCase cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) EXPECT_EQ(sha1Hex(c.input), c.expected) << c.input.size();
}

TEST(DigestTest, Sm3MatchesTheStandardExamples) {
  const DigestCase cases[] = {
      {"", "1ab21d8355cfa17f8e61194831e81a8f22bec8c728fefb747ed035eb5082aa2b"},
      {"abc", "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
      {"abcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcd",
       "debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sm3Hex(c.input), c.expected) << '"' << c.input << '"';
    EXPECT_EQ(testing::toHex(sm3Raw(c.input)), c.expected);
  }
}

// The digests above run through the schedule this machine's processor gets; the vector form
// must agree word for word with the scalar one, the reference and the form of other machines.
TEST(DigestTest, Sm3VectorScheduleMatchesTheScalarOne) {
#ifdef RISK_SM3_VECTOR_SCHEDULE
  std::mt19937 rng(27);
  for (int round = 0; round < 200; ++round) {
    uint8_t block[64];
    for (auto& byte : block) byte = uint8_t(round < 2 ? -round : int(rng()));  // 00.. and ff..
    Sm3Schedule scalar, vector;
    sm3LoadBlockScalar(block, scalar);
    sm3LoadBlockVector(block, vector);
    for (int n = 4; n <= 16; ++n) {
      sm3ExpandGroupScalar(scalar, n);
      sm3ExpandGroupVector(vector, n);
    }
    ASSERT_EQ(std::memcmp(scalar.w, vector.w, sizeof scalar.w), 0) << round;
    for (int j = 0; j < 64; ++j)
      ASSERT_EQ(sm3WPrimeScalar(scalar, j), sm3WPrimeVector(vector, j)) << round << " W'" << j;
  }
#else
  GTEST_SKIP() << "no vector schedule on this processor: the digests use the scalar one";
#endif
}

// Feeding the contexts in uneven pieces must give the one-shot digest: the buffering across
// block boundaries is where incremental digests go wrong.
TEST(DigestTest, PiecewiseUpdatesMatchOneShotDigests) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data.push_back(char(i * 131 + 7));
  const size_t pieces[] = {1, 3, 63, 64, 65, 127, 200};
  for (size_t piece : pieces) {
    Md5Context md5;
    md5Init(md5);
    Sm3Context sm3;
    sm3Init(sm3);
    for (size_t offset = 0; offset < data.size(); offset += piece) {
      size_t n = std::min(piece, data.size() - offset);
      md5Update(md5, testing::bytesOf(data) + offset, uint32_t(n));
      sm3Update(sm3, testing::bytesOf(data) + offset, n);
    }
    std::string md5Digest(16, '\0'), sm3Digest(32, '\0');
    md5Final(md5, reinterpret_cast<uint8_t*>(&md5Digest[0]));
    sm3Final(sm3, reinterpret_cast<uint8_t*>(&sm3Digest[0]));
    EXPECT_EQ(md5Digest, md5Raw(data)) << "piece " << piece;
    EXPECT_EQ(sm3Digest, sm3Raw(data)) << "piece " << piece;
  }
}

TEST(DigestTest, BinaryInputWithZeroBytesIsHashedWhole) {
  const std::string withZero("a\0b", 3);
  EXPECT_NE(md5Hex(withZero), md5Hex("a"));
  EXPECT_NE(sm3Hex(withZero), sm3Hex("a"));
  EXPECT_NE(sha1Hex(withZero), sha1Hex("a"));
}

}  // namespace
}  // namespace risk
