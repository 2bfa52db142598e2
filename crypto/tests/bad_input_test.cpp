// Junk given to every decoder: no crash (the sanitizer builds and fuzzers watch that) and no
// result larger than the input allows.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "crypto/aes.h"
#include "crypto/cipher_scheme.h"
#include "crypto/encoding.h"
#include "crypto/sm4.h"
#include "crypto/tests/hex_test_util.h"
#include "crypto/xxtea.h"

namespace risk {
namespace {

using testing::bytesOf;

std::string junk(std::mt19937& rng, size_t n, const std::string& alphabet) {
  std::string s(n, '\0');
  for (auto& c : s) c = alphabet.empty() ? char(rng()) : alphabet[rng() % alphabet.size()];
  return s;
}

TEST(BadInputTest, DecodersStayWithinTheirInputOnRandomJunk) {
  std::mt19937 rng(2024);
  // Mostly valid characters with a few stray ones, so the decoders get past their first check.
  const std::string base64Like = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\n -_";
  const std::string hexLike = "0123456789abcdefABCDEFgx ";
  const std::string key = "0123456789abcdef0123456789abcdef";
  auto legacy = makeCipherScheme(true, "app-key");
  auto guoMi = makeCipherScheme(false, "app-key");
  for (int round = 0; round < 3000; ++round) {
    const size_t n = rng() % 200;
    const std::string text = junk(rng, n, round % 2 ? base64Like : "");
    EXPECT_LE(base64Decode(text).size(), n / 4 * 3);

    const std::string hex = junk(rng, n, round % 2 ? hexLike : "");
    const ByteString decoded = hexDecode(hex);
    EXPECT_TRUE(decoded.empty() || decoded.size() * 2 == n);

    const std::string bytes = junk(rng, n, "");
    auto opened = xxteaDecrypt(bytes, key);
    if (opened) {
      EXPECT_LE(opened->size(), n);
      EXPECT_GE(opened->size() + 4 + 3, (n + 3) / 4 * 4);
    }
    EXPECT_LE(legacy->decrypt(bytes).size(), n);

    const std::string blocks = junk(rng, 16 * (rng() % 8), "");
    for (uint64_t keyLength : {16, 24, 32}) {
      const ByteString plain = AES_ECB_Decrypt_pkcs7unpadding(bytesOf(key), keyLength, blocks);
      EXPECT_TRUE(plain.empty() || plain.size() + 16 >= blocks.size());
      EXPECT_LE(plain.size(), blocks.size());
    }
    const ByteString plain = SM4_ECB_Decrypt_pkcs7unpadding(bytesOf(key), 16, blocks);
    EXPECT_LE(plain.size(), blocks.size());
    EXPECT_LE(guoMi->decrypt(bytes).size(), n);
  }
}

}  // namespace
}  // namespace risk
