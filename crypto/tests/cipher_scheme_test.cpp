#include "crypto/cipher_scheme.h"

#include <gtest/gtest.h>

#include <string>

#include "crypto/digest.h"
#include "crypto/sm4.h"
#include "crypto/tests/hex_test_util.h"
#include "crypto/tests/xxtea_reference.h"

namespace risk {
namespace {

const std::string kAppKey = "a1b2c3d4e5f6";

TEST(CipherSchemeTest, FactoryPicksTheSchemeAndDerivesTheKeys) {
  auto legacy = makeCipherScheme(true, kAppKey);
  auto guoMi = makeCipherScheme(false, kAppKey);
  ASSERT_TRUE(legacy && guoMi);
  EXPECT_EQ(legacy->algorithm, Legacy);
  EXPECT_EQ(guoMi->algorithm, GuoMi);
  EXPECT_EQ(legacy->keyText, kAppKey);
  EXPECT_EQ(guoMi->keyText, kAppKey);
  EXPECT_EQ(legacy->cipherKey, sha1Hex(kAppKey + kAppKey + kAppKey));
  EXPECT_EQ(legacy->cipherKey.size(), 40u);
  EXPECT_EQ(guoMi->cipherKey, sm3Raw(kAppKey + kAppKey + kAppKey).substr(0, 16));
}

TEST(CipherSchemeTest, CiphertextSizes) {
  struct Case {
    bool legacy;
    size_t in;
    size_t out;
  };
  const Case cases[] = {{true, 0, 0},   {true, 1, 8},    {true, 4, 8},    {true, 5, 12},
                        {false, 0, 16}, {false, 1, 16},  {false, 15, 16}, {false, 16, 32}};
  for (const auto& c : cases) {
    auto scheme = makeCipherScheme(c.legacy, kAppKey);
    EXPECT_EQ(scheme->encrypt(std::string(c.in, 'x')).size(), c.out)
        << (c.legacy ? "legacy " : "gm ") << c.in;
  }
}

TEST(CipherSchemeTest, GuoMiPadsAFullBlockWithSixteens) {
  auto scheme = makeCipherScheme(false, kAppKey);
  const ByteString sealed = scheme->encrypt(std::string(16, 'x'));
  Sm4KeySchedule schedule;
  sm4ExpandKey(testing::bytesOf(scheme->cipherKey), false, schedule);
  std::string padBlock(16, '\x10'), expected(16, '\0');
  sm4Block(schedule, testing::bytesOf(padBlock), reinterpret_cast<uint8_t*>(&expected[0]));
  EXPECT_EQ(sealed.substr(16), expected);
  EXPECT_EQ(scheme->encrypt(""), expected);
  EXPECT_EQ(scheme->decrypt(expected), "");
}

TEST(CipherSchemeTest, DecryptUndoesEncryptForEveryLength) {
  for (bool legacy : {true, false}) {
    auto scheme = makeCipherScheme(legacy, kAppKey);
    std::string data;
    for (int n = 1; n <= 80; ++n) {
      data.push_back(char(n * 53));
      EXPECT_EQ(scheme->decrypt(scheme->encrypt(data)), data) << legacy << " " << n;
    }
    EXPECT_EQ(scheme->decrypt(""), "");
  }
}

TEST(CipherSchemeTest, UndecipherableRepliesGiveEmpty) {
  auto legacy = makeCipherScheme(true, kAppKey);
  auto guoMi = makeCipherScheme(false, kAppKey);
  // A legacy frame whose length word claims more than it carries.
  std::vector<uint32_t> words = {0x41414141, 9};
  uint32_t key[4];
  testing::keyWords(legacy->cipherKey.substr(0, 16), key);
  testing::referenceXxtea(words, key, true);
  EXPECT_EQ(legacy->decrypt(testing::bytesOfWords(words)), "");
  EXPECT_EQ(legacy->decrypt("abcd"), "");
  for (size_t n : {1, 15, 17, 33}) EXPECT_EQ(guoMi->decrypt(std::string(n, 'c')), "") << n;
}

TEST(CipherSchemeTest, SignaturesFrameTheDataWithTheKeyText) {
  const std::string data = "payload";
  auto legacy = makeCipherScheme(true, kAppKey);
  auto guoMi = makeCipherScheme(false, kAppKey);
  EXPECT_EQ(legacy->sign(data), md5Hex(kAppKey + data + kAppKey));
  EXPECT_EQ(guoMi->sign(data), sm3Hex(kAppKey + data + kAppKey));
  EXPECT_EQ(legacy->sign(""), md5Hex(kAppKey + kAppKey));
  EXPECT_EQ(guoMi->sign(""), sm3Hex(kAppKey + kAppKey));
  EXPECT_EQ(legacy->sign(data).size(), 32u);
  EXPECT_EQ(guoMi->sign(data).size(), 64u);
  EXPECT_NE(makeCipherScheme(true, "other")->sign(data), legacy->sign(data));
  EXPECT_NE(makeCipherScheme(false, "other")->sign(data), guoMi->sign(data));
}

TEST(CipherSchemeTest, EmptyKeyTextIsAllowed) {
  auto legacy = makeCipherScheme(true, "");
  auto guoMi = makeCipherScheme(false, "");
  EXPECT_EQ(legacy->cipherKey, sha1Hex(""));
  EXPECT_EQ(guoMi->cipherKey, sm3Raw("").substr(0, 16));
  EXPECT_EQ(legacy->sign("data"), md5Hex("data"));
  EXPECT_EQ(guoMi->sign("data"), sm3Hex("data"));
  EXPECT_EQ(legacy->decrypt(legacy->encrypt("data")), "data");
  EXPECT_EQ(guoMi->decrypt(guoMi->encrypt("data")), "data");
}

TEST(CipherSchemeTest, BinaryKeyTextsAndDataSurviveZeroBytes) {
  const std::string key("k\0y", 3);
  const std::string data("\0\x01\0", 3);
  for (bool legacy : {true, false}) {
    auto scheme = makeCipherScheme(legacy, key);
    EXPECT_EQ(scheme->keyText, key);
    EXPECT_EQ(scheme->decrypt(scheme->encrypt(data)), data);
    EXPECT_NE(scheme->sign(data), makeCipherScheme(legacy, "k")->sign(data));
  }
}

}  // namespace
}  // namespace risk
