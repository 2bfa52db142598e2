/*
 * Checks the XXTEA framing against the reference cipher: sizes, byte-for-byte ciphertexts,
 * rejected and accepted length words, truncated input and the handling of key text.
 * sealWithLengthWord plays the other side, producing a correctly enciphered frame around any
 * length word, including ones that xxteaEncrypt would not write. Some tests use it to confirm the
 * output, others to reach the length check in xxteaDecrypt.
 */
#include "crypto/xxtea.h"

#include <gtest/gtest.h>

#include <string>

#include "crypto/tests/hex_test_util.h"
#include "crypto/tests/xxtea_reference.h"

namespace risk {
namespace {

using namespace std::string_literals;

const std::string kKey = "0123456789abcdef";

// The length word is enciphered along with the data, so only a reference build can forge one.
std::string sealWithLengthWord(const std::string& data, uint32_t lengthWord, const std::string& key) {
  std::vector<uint32_t> words = testing::wordsOf(data);
  words.push_back(lengthWord);
  uint32_t k[4];
  testing::keyWords(key, k);
  testing::referenceXxtea(words, k, true);
  return testing::bytesOfWords(words);
}

TEST(XxteaTest, OutputSizeIsTheWordsPlusTheLengthWord) {
  struct Case {
    size_t in;
    size_t out;
  };
  // 5 bytes take two data words, and the length word makes three, hence 12.
  const Case cases[] = {{1, 8}, {3, 8}, {4, 8}, {5, 12}, {8, 12}, {13, 20}, {16, 20}, {100, 104}};
  for (const auto& c : cases) {
    const std::string data(c.in, 'd');
    auto sealed = xxteaEncrypt(data, kKey);
    ASSERT_TRUE(sealed) << c.in;
    EXPECT_EQ(sealed->size(), c.out) << c.in;
    auto opened = xxteaDecrypt(*sealed, kKey);
    ASSERT_TRUE(opened) << c.in;
    EXPECT_EQ(*opened, data);
  }
}

TEST(XxteaTest, MatchesTheReferenceCipherWithTheLengthWord) {
  for (size_t n = 1; n <= 70; ++n) {
    std::string data;
    for (size_t i = 0; i < n; ++i) data.push_back(char(i * 29 + n));
    EXPECT_EQ(xxteaEncrypt(data, kKey), sealWithLengthWord(data, uint32_t(n), kKey)) << n;
  }
}

TEST(XxteaTest, ZeroLengthFailsBothWays) {
  // A zero length is rejected before the pointer is read, so null may be passed here.
  EXPECT_FALSE(xxteaEncrypt(nullptr, 0, kKey));
  EXPECT_FALSE(xxteaDecrypt(nullptr, 0, kKey));
  EXPECT_FALSE(xxteaEncrypt("", kKey));
}

TEST(XxteaTest, BadLengthWordsAndShortInputFail) {
  struct Case {
    const char* why;
    std::string sealed;
  };
  // One data word admits lengths 1 to 4, two admit 5 to 8; the forged rows include the values just
  // outside those ranges.
  const std::string four = "abcd", eight = "abcdefgh";
  const Case cases[] = {
      {"1 byte", "x"},
      {"4 bytes", "wxyz"},
      {"8 bytes, length word 5", sealWithLengthWord(four, 5, kKey)},
      {"8 bytes, length word 0", sealWithLengthWord(four, 0, kKey)},
      {"12 bytes, length word 4 (too short for two words)", sealWithLengthWord(eight, 4, kKey)},
      {"12 bytes, length word 9", sealWithLengthWord(eight, 9, kKey)},
      {"length word 0xffffffff", sealWithLengthWord(eight, 0xffffffffu, kKey)},
      {"wrong key", *xxteaEncrypt("some data that is long enough", "another key")},
  };
  // With the wrong key the length word decrypts to an unrelated value, and for this 29-byte text
  // only 29 to 32 would be accepted.
  for (const auto& c : cases) EXPECT_FALSE(xxteaDecrypt(c.sealed, kKey)) << c.why;

  // The accepted range: P - 3 <= L <= P.
  for (uint32_t length : {5u, 6u, 7u, 8u}) {
    auto opened = xxteaDecrypt(sealWithLengthWord(eight, length, kKey), kKey);
    ASSERT_TRUE(opened) << length;
    EXPECT_EQ(*opened, eight.substr(0, length));
  }
}

TEST(XxteaTest, RaggedCiphertextIsZeroCompleted) {
  // A frame whose last ciphertext byte is zero must still open with that byte cut off.
  std::string sealed, data;
  // About one ciphertext in 256 ends in a zero byte, so the search tries new texts until one does;
  // the assertion after it stops the test if none was found.
  for (int variant = 0; variant < 100000 && (sealed.empty() || sealed.back() != '\0'); ++variant) {
    data = "payload-" + std::to_string(variant);
    sealed = *xxteaEncrypt(data, kKey);
  }
  ASSERT_EQ(sealed.back(), '\0');
  // The cut leaves a size that is not a multiple of four; xxteaDecrypt rounds it up and fills the
  // gap with zero, which is the byte removed.
  auto opened = xxteaDecrypt(sealed.substr(0, sealed.size() - 1), kKey);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, data);
}

TEST(XxteaTest, KeyTextActsAsAZeroFilledCString) {
  const std::string data = "the payload";
  const auto withTen = xxteaEncrypt(data, "0123456789");
  ASSERT_TRUE(withTen);
  EXPECT_EQ(withTen, xxteaEncrypt(data, "0123456789\0\0\0\0\0\0"s));
  EXPECT_EQ(withTen, xxteaEncrypt(data, "0123456789\0junk!"s));
  EXPECT_EQ(withTen, sealWithLengthWord(data, uint32_t(data.size()), "0123456789\0\0\0\0\0\0"s));
  EXPECT_NE(withTen, xxteaEncrypt(data, "0123456789ab"));
  EXPECT_EQ(xxteaEncrypt(data, "0123456789abcdefIGNORED"), xxteaEncrypt(data, "0123456789abcdef"));
  EXPECT_EQ(xxteaEncrypt(data, ""), xxteaEncrypt(data, "\0\0"s));
  EXPECT_EQ(*xxteaDecrypt(*withTen, "0123456789"), data);
}

}  // namespace
}  // namespace risk
