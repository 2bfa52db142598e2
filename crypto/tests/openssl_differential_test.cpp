// Our ciphers and digests against OpenSSL's libcrypto over random inputs.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crypto/aes.h"
#include "crypto/cipher_scheme.h"
#include "crypto/digest.h"
#include "crypto/sm4.h"
#include "crypto/tests/hex_test_util.h"
#include "crypto/tests/xxtea_reference.h"

namespace risk {
namespace {

using testing::bytesOf;

// Keeps the low byte of each generator output. The standard fixes mt19937's sequence, so the
// constant seeds in the tests give the same data on every run and a failure can be reproduced.
std::string randomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = char(rng());
  return s;
}

// Every length 0..300 and a few large ones, including lengths around block multiples.
std::vector<size_t> testLengths() {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  // 65543 leaves 7 bytes over after the last full 16-byte block, while 4096 and 1 << 20 end
  // exactly on one and so need a whole block of padding.
  for (size_t n : {4095, 4096, 65536 + 7, 1 << 20}) lengths.push_back(n);
  return lengths;
}

std::string opensslDigest(const EVP_MD* md, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), out, &length, md, nullptr), 1);
  return std::string(reinterpret_cast<char*>(out), length);
}

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

std::string opensslEcb(const EVP_CIPHER* cipher, const std::string& key, const std::string& data,
                       bool encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
  EXPECT_EQ(EVP_CipherInit_ex(context.get(), cipher, nullptr, bytesOf(key), nullptr, encrypt ? 1 : 0), 1);
  // PKCS#7 padding, on by default in OpenSSL, adds 1 to 16 bytes, so 16 bytes of data become 32;
  // the spare 32 bytes cover that.
  std::string out(data.size() + 32, '\0');
  int written = 0, tail = 0;
  unsigned char* o = reinterpret_cast<unsigned char*>(&out[0]);
  EXPECT_EQ(EVP_CipherUpdate(context.get(), o, &written, bytesOf(data), int(data.size())), 1);
  // When decrypting, the final step fails on malformed padding. The marker has 8 characters, so it
  // never equals a ciphertext, whose size is a multiple of 16.
  if (EVP_CipherFinal_ex(context.get(), o + written, &tail) != 1) return "<failed>";
  out.resize(size_t(written + tail));
  return out;
}

TEST(OpenSslDifferentialTest, DigestsAgreeOnRandomInputs) {
  std::mt19937 rng(1234);
  for (size_t n : testLengths()) {
    const std::string data = randomBytes(rng, n);
    ASSERT_EQ(md5Raw(data), opensslDigest(EVP_md5(), data)) << n;
    ASSERT_EQ(testing::fromHex(sha1Hex(data)), opensslDigest(EVP_sha1(), data)) << n;
    ASSERT_EQ(sm3Raw(data), opensslDigest(EVP_sm3(), data)) << n;
  }
}

// The AES rows share one pair of functions, so only the key length passed in tells the three key
// sizes apart.
struct EcbPair {
  const char* name;
  const EVP_CIPHER* (*openssl)();
  size_t keyLength;
  ByteString (*encrypt)(const uint8_t*, uint64_t, const ByteString&);
  ByteString (*decrypt)(const uint8_t*, uint64_t, const ByteString&);
};

TEST(OpenSslDifferentialTest, EcbCiphersAgreeOnRandomInputsAndKeys) {
  const EcbPair pairs[] = {
      {"AES-128", EVP_aes_128_ecb, 16, AES_ECB_Encrypt_pkcs7padding, AES_ECB_Decrypt_pkcs7unpadding},
      {"AES-192", EVP_aes_192_ecb, 24, AES_ECB_Encrypt_pkcs7padding, AES_ECB_Decrypt_pkcs7unpadding},
      {"AES-256", EVP_aes_256_ecb, 32, AES_ECB_Encrypt_pkcs7padding, AES_ECB_Decrypt_pkcs7unpadding},
      {"SM4", EVP_sm4_ecb, 16, SM4_ECB_Encrypt_pkcs7padding, SM4_ECB_Decrypt_pkcs7unpadding},
  };
  std::mt19937 rng(99);
  for (const auto& pair : pairs) {
    for (size_t n : testLengths()) {
      const std::string key = randomBytes(rng, pair.keyLength);
      const std::string data = randomBytes(rng, n);
      const ByteString ours = pair.encrypt(bytesOf(key), key.size(), data);
      ASSERT_EQ(ours, opensslEcb(pair.openssl(), key, data, true)) << pair.name << " n=" << n;
      // The line above has shown ours equal to OpenSSL's output, so this also proves that we open
      // what OpenSSL seals.
      ASSERT_EQ(pair.decrypt(bytesOf(key), key.size(), ours), data) << pair.name << " n=" << n;
    }
  }
}

// Where OpenSSL accepts the padding (it checks every padding byte), we must agree with it.
TEST(OpenSslDifferentialTest, RandomCiphertextsDecryptAlikeWhereOpenSslAccepts) {
  std::mt19937 rng(7);
  const std::string key = randomBytes(rng, 16);
  int agreed = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string sealed = randomBytes(rng, 16 * (1 + i % 3));
    const std::string theirs = opensslEcb(EVP_sm4_ecb(), key, sealed, false);
    if (theirs == "<failed>") continue;
    ++agreed;
    ASSERT_EQ(SM4_ECB_Decrypt_pkcs7unpadding(bytesOf(key), 16, sealed), theirs) << i;
  }
  // Without this the test would pass even if every input were skipped; 20000 / 256 gives about 78
  // accepted ones.
  EXPECT_GT(agreed, 0);  // about one in 256 random blocks ends in a valid 01 byte
}

TEST(OpenSslDifferentialTest, SchemesUseKeysDerivedByIndependentDigests) {
  const std::string keyText = "0123456789";
  const std::string tripled = keyText + keyText + keyText;
  const std::string data = "container bytes \x01\x02";

  // The SM4 key is the first 16 raw bytes of the SM3 digest of the key text written three times.
  const std::string sm4Key = opensslDigest(EVP_sm3(), tripled).substr(0, 16);
  EXPECT_EQ(makeCipherScheme(false, keyText)->encrypt(data), opensslEcb(EVP_sm4_ecb(), sm4Key, data, true));

  // Here the key is text: the first 16 lower-case hex digits, which cover only the first 8 bytes
  // of the SHA-1 digest.
  const std::string legacyKey = testing::toHex(opensslDigest(EVP_sha1(), tripled)).substr(0, 16);
  std::vector<uint32_t> words = testing::wordsOf(data);
  // 18 bytes of data fill five words, the last one zero-filled; the length word 18 makes six, so
  // the ciphertext has 24 bytes.
  words.push_back(uint32_t(data.size()));
  uint32_t key[4];
  testing::keyWords(legacyKey, key);
  testing::referenceXxtea(words, key, true);
  EXPECT_EQ(makeCipherScheme(true, keyText)->encrypt(data), testing::bytesOfWords(words));

  // A signature is the hex digest of key text, data and key text again, using the key text itself
  // rather than the derived cipher key.
  EXPECT_EQ(makeCipherScheme(true, keyText)->sign(data),
            testing::toHex(opensslDigest(EVP_md5(), keyText + data + keyText)));
  EXPECT_EQ(makeCipherScheme(false, keyText)->sign(data),
            testing::toHex(opensslDigest(EVP_sm3(), keyText + data + keyText)));
}

}  // namespace
}  // namespace risk
