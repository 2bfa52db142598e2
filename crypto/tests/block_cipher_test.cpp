#include <gtest/gtest.h>

#include <string>

#include "crypto/aes.h"
#include "crypto/ecb.h"
#include "crypto/sm4.h"
#include "crypto/tests/hex_test_util.h"

namespace risk {
namespace {

using testing::bytesOf;
using testing::fromHex;
using testing::toHex;

std::string aesBlock(const std::string& key, const std::string& block, bool encrypt) {
  AesKeySchedule schedule;
  EXPECT_TRUE(aesExpandKey(bytesOf(key), key.size(), schedule));
  std::string out(16, '\0');
  uint8_t* o = reinterpret_cast<uint8_t*>(&out[0]);
  encrypt ? aesEncryptBlock(schedule, bytesOf(block), o) : aesDecryptBlock(schedule, bytesOf(block), o);
  return out;
}

TEST(AesTest, MatchesFips197AppendixC) {
  struct Case {
    const char* key;
    int rounds;
    const char* ciphertext;
  };
  const Case cases[] = {
      {"000102030405060708090a0b0c0d0e0f", 10, "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", 12, "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", 14,
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  const std::string plaintext = fromHex("00112233445566778899aabbccddeeff");
  for (const auto& c : cases) {
    const std::string key = fromHex(c.key);
    AesKeySchedule schedule;
    ASSERT_TRUE(aesExpandKey(bytesOf(key), key.size(), schedule));
    EXPECT_EQ(schedule.rounds, c.rounds);
    EXPECT_EQ(schedule.inverseRounds, c.rounds);
    EXPECT_EQ(toHex(aesBlock(key, plaintext, true)), c.ciphertext) << c.key;
    EXPECT_EQ(aesBlock(key, fromHex(c.ciphertext), false), plaintext) << c.key;
  }
}

TEST(AesTest, KeyScheduleMatchesFips197AppendixA) {
  // Last round-key words of the A.1 and A.3 expansions.
  const std::string key128 = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const std::string key256 =
      fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  AesKeySchedule schedule;
  ASSERT_TRUE(aesExpandKey(bytesOf(key128), 16, schedule));
  EXPECT_EQ(schedule.encryptKeys[43], 0xb6630ca6u);
  EXPECT_EQ(schedule.encryptKeys[4], 0xa0fafe17u);
  ASSERT_TRUE(aesExpandKey(bytesOf(key256), 32, schedule));
  EXPECT_EQ(schedule.encryptKeys[59], 0x706c631eu);
  // The inverse half starts with the last round key and ends with the cipher key.
  EXPECT_EQ(schedule.decryptKeys[0], schedule.encryptKeys[56]);
  EXPECT_EQ(schedule.decryptKeys[56], schedule.encryptKeys[0]);
}

TEST(AesTest, OnlyKeysOf16To32BytesInStepsOf8AreAccepted) {
  const std::string key(64, 'k');
  for (uint64_t length : {0, 1, 8, 15, 17, 20, 23, 25, 31, 33, 64}) {
    EXPECT_EQ(AES_ECB_Encrypt_pkcs7padding(bytesOf(key), length, "data"), "") << length;
    EXPECT_EQ(AES_ECB_Decrypt_pkcs7unpadding(bytesOf(key), length, std::string(16, 'x')), "")
        << length;
  }
  // A 64-bit length that truncates to 16 on a 32-bit size_t must still be refused.
  EXPECT_EQ(AES_ECB_Encrypt_pkcs7padding(bytesOf(key), (uint64_t(1) << 32) + 16, "data"), "");
  for (uint64_t length : {16, 24, 32}) {
    EXPECT_EQ(AES_ECB_Encrypt_pkcs7padding(bytesOf(key), length, "data").size(), 16u) << length;
  }
}

TEST(Sm4Test, MatchesTheStandardExample) {
  const std::string key = fromHex("0123456789abcdeffedcba9876543210");
  Sm4KeySchedule encryption, decryption;
  sm4ExpandKey(bytesOf(key), false, encryption);
  sm4ExpandKey(bytesOf(key), true, decryption);
  EXPECT_EQ(encryption.roundKeys[0], 0xf12186f9u);
  EXPECT_EQ(encryption.roundKeys[31], 0x9124a012u);
  EXPECT_EQ(decryption.roundKeys[0], encryption.roundKeys[31]);

  std::string block = key;
  std::string out(16, '\0');
  sm4Block(encryption, bytesOf(block), reinterpret_cast<uint8_t*>(&out[0]));
  EXPECT_EQ(toHex(out), "681edf34d206965e86b3e94f536e4246");
  std::string back(16, '\0');
  sm4Block(decryption, bytesOf(out), reinterpret_cast<uint8_t*>(&back[0]));
  EXPECT_EQ(back, key);

  // The standard's second example: the same block enciphered a million times.
  for (int i = 0; i < 1000000; ++i) {
    sm4Block(encryption, bytesOf(block), reinterpret_cast<uint8_t*>(&block[0]));
  }
  EXPECT_EQ(toHex(block), "595298c7c6fd271f0402f804c33d3f66");
}

// Both ciphers go through the same driver; every case runs for each of them.
struct EcbCipher {
  const char* name;
  ByteString (*encrypt)(const uint8_t*, uint64_t, const ByteString&);
  ByteString (*decrypt)(const uint8_t*, uint64_t, const ByteString&);
  void (*rawEncryptBlock)(const std::string& key, const uint8_t* in, uint8_t* out);
};

const std::string kKey16 = "0123456789abcdef";

const EcbCipher kEcbCiphers[] = {
    {"AES-128", AES_ECB_Encrypt_pkcs7padding, AES_ECB_Decrypt_pkcs7unpadding,
     [](const std::string& key, const uint8_t* in, uint8_t* out) {
       AesKeySchedule s;
       aesExpandKey(bytesOf(key), key.size(), s);
       aesEncryptBlock(s, in, out);
     }},
    {"SM4", SM4_ECB_Encrypt_pkcs7padding, SM4_ECB_Decrypt_pkcs7unpadding,
     [](const std::string& key, const uint8_t* in, uint8_t* out) {
       Sm4KeySchedule s;
       sm4ExpandKey(bytesOf(key), false, s);
       sm4Block(s, in, out);
     }},
};

std::string rawBlock(const EcbCipher& cipher, const std::string& plain) {
  std::string out(16, '\0');
  cipher.rawEncryptBlock(kKey16, bytesOf(plain), reinterpret_cast<uint8_t*>(&out[0]));
  return out;
}

TEST(EcbTest, PaddingLengthsAndTheLastBlock) {
  for (const auto& cipher : kEcbCiphers) {
    for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33}) {
      const std::string plain(n, 'p');
      const ByteString sealed = cipher.encrypt(bytesOf(kKey16), 16, plain);
      ASSERT_EQ(sealed.size(), 16 * (n / 16 + 1)) << cipher.name << " n=" << n;
      const size_t r = n % 16;
      const std::string lastPlain = plain.substr(n - r) + std::string(16 - r, char(16 - r));
      EXPECT_EQ(sealed.substr(sealed.size() - 16), rawBlock(cipher, lastPlain))
          << cipher.name << " n=" << n;
      EXPECT_EQ(cipher.decrypt(bytesOf(kKey16), 16, sealed), plain) << cipher.name << " n=" << n;
    }
  }
}

TEST(EcbTest, TheLastByteAloneDecidesTheUnpadding) {
  struct Case {
    int lastByte;
    int expectedLength;  // -1: failure
  };
  const Case cases[] = {{0, 32}, {1, 31}, {2, 30}, {15, 17}, {16, 16}, {17, -1}, {0x80, -1}, {255, -1}};
  for (const auto& cipher : kEcbCiphers) {
    for (const auto& c : cases) {
      // The other padding bytes are garbage on purpose: they are not examined.
      std::string plain = std::string(16, 'a') + "garbage-bytes..";
      plain.push_back(char(c.lastByte));
      const ByteString sealed = rawBlock(cipher, plain.substr(0, 16)) + rawBlock(cipher, plain.substr(16));
      const ByteString opened = cipher.decrypt(bytesOf(kKey16), 16, sealed);
      if (c.expectedLength < 0) {
        EXPECT_EQ(opened, "") << cipher.name << " p=" << c.lastByte;
      } else {
        EXPECT_EQ(opened, plain.substr(0, size_t(c.expectedLength))) << cipher.name << " p=" << c.lastByte;
      }
    }
  }
}

TEST(EcbTest, CiphertextOfAWrongLengthIsRefused) {
  for (const auto& cipher : kEcbCiphers) {
    for (size_t n : {0, 1, 15, 17, 31, 33, 1000}) {
      EXPECT_EQ(cipher.decrypt(bytesOf(kKey16), 16, std::string(n, '\x10')), "")
          << cipher.name << " n=" << n;
    }
  }
}

TEST(EcbTest, DriverPassesEveryBlockInOrderAndInPlace) {
  int calls = 0;
  const BlockFunction invert = [&calls](const uint8_t* in, uint8_t* out, size_t length) {
    ++calls;
    EXPECT_EQ(length, kCipherBlockSize);
    for (size_t i = 0; i < length; ++i) out[i] = uint8_t(~in[i]);
  };
  std::string input;
  for (int i = 0; i < 40; ++i) input.push_back(char(i));
  const ByteString sealed = ecbEncryptPadded(input, invert);
  EXPECT_EQ(calls, 3);
  ASSERT_EQ(sealed.size(), 48u);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(uint8_t(sealed[i]), uint8_t(~i)) << i;
  for (size_t i = 40; i < 48; ++i) EXPECT_EQ(uint8_t(sealed[i]), uint8_t(~8)) << i;
  EXPECT_EQ(ecbDecryptUnpadded(sealed, invert), input);
}

}  // namespace
}  // namespace risk
