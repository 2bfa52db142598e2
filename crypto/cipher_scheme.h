#pragma once
// Per-exchange cipher and signature, derived from one key text (the app key).
#include <cstdint>
#include <memory>

#include "common/types.h"

namespace risk {

enum SchemeAlgorithm : int32_t { GuoMi = 0, Legacy = 1 };

// Immutable after construction; safe to share between threads.
class CipherScheme {
 public:
  virtual ByteString encrypt(const ByteString& data) const = 0;
  // Empty when the data cannot be deciphered.
  virtual ByteString decrypt(const ByteString& data) const = 0;
  // Lower-case hexadecimal digest of keyText + data + keyText.
  virtual ByteString sign(const ByteString& data) const = 0;
  virtual ~CipherScheme();

  const int32_t algorithm;  // a SchemeAlgorithm
  const ByteString cipherKey;
  const ByteString keyText;

 protected:
  CipherScheme(SchemeAlgorithm algorithm, ByteString cipherKey, ByteString keyText);
};

// XXTEA under the first 16 characters of sha1Hex(K K K); MD5 signature.
class LegacyScheme : public CipherScheme {
 public:
  explicit LegacyScheme(const ByteString& keyText);
  ByteString encrypt(const ByteString& data) const override;
  ByteString decrypt(const ByteString& data) const override;
  ByteString sign(const ByteString& data) const override;
};

// SM4-ECB with PKCS#7 under the first 16 bytes of sm3Raw(K K K); SM3 signature.
class GuoMiCipherScheme : public CipherScheme {
 public:
  explicit GuoMiCipherScheme(const ByteString& keyText);
  ByteString encrypt(const ByteString& data) const override;
  ByteString decrypt(const ByteString& data) const override;
  ByteString sign(const ByteString& data) const override;
};

// A LegacyScheme when `legacy`, else a GuoMiCipherScheme; owned by the caller.
std::unique_ptr<CipherScheme> makeCipherScheme(bool legacy, const ByteString& keyText);

}  // namespace risk
