/*
 * Derives a cipher key from a key text once, at construction, and then encrypts, decrypts and
 * signs with the stored result. Both schemes hash three copies of the key text to get the cipher
 * key, but sign with the key text itself. makeCipherScheme picks the scheme, and callers then work
 * through the base class, whose const fields let the operations run without changing any state.
 */
#include "crypto/cipher_scheme.h"

#include <utility>

#include "crypto/digest.h"
#include "crypto/encoding.h"
#include "crypto/md5.h"
#include "crypto/sm3.h"
#include "crypto/sm4.h"
#include "crypto/xxtea.h"

namespace risk {
namespace {

constexpr size_t kSchemeKeySize = 16;

ByteString tripled(const ByteString& keyText) { return keyText + keyText + keyText; }

const uint8_t* bytesOf(const ByteString& data) {
  return reinterpret_cast<const uint8_t*>(data.data());
}

// Digests of K + data + K, fed piecewise so the data is read once and never copied.
ByteString md5HexFramed(const ByteString& key, const ByteString& data) {
  Md5Context context;
  md5Init(context);
  md5Feed(context, bytesOf(key), key.size());
  md5Feed(context, bytesOf(data), data.size());
  md5Feed(context, bytesOf(key), key.size());
  // Sized up front because md5Final writes its 16 bytes straight into the string's storage;
  // hexEncode then doubles them to 32 characters.
  ByteString digest(kMd5DigestSize, '\0');
  md5Final(context, reinterpret_cast<uint8_t*>(&digest[0]));
  return hexEncode(digest);
}

ByteString sm3HexFramed(const ByteString& key, const ByteString& data) {
  Sm3Context context;
  sm3Init(context);
  sm3Update(context, bytesOf(key), key.size());
  sm3Update(context, bytesOf(data), data.size());
  sm3Update(context, bytesOf(key), key.size());
  ByteString digest(kSm3DigestSize, '\0');
  sm3Final(context, reinterpret_cast<uint8_t*>(&digest[0]));
  return hexEncode(digest);
}

}  // namespace

CipherScheme::CipherScheme(SchemeAlgorithm algorithm, ByteString cipherKey, ByteString keyText)
    : algorithm(algorithm), cipherKey(std::move(cipherKey)), keyText(std::move(keyText)) {}

CipherScheme::~CipherScheme() = default;

// All 40 hexadecimal characters stay in cipherKey; encrypt and decrypt cut them to 16. The XXTEA
// key is therefore text, and its 16 characters carry the first 8 bytes of the digest.
LegacyScheme::LegacyScheme(const ByteString& keyText)
    : CipherScheme(Legacy, sha1Hex(tripled(keyText)), keyText) {}

ByteString LegacyScheme::encrypt(const ByteString& data) const {
  if (data.empty()) return ByteString();
  // A failed encryption becomes an empty string, the same answer as for empty input, so a caller
  // cannot tell the two apart.
  return xxteaEncrypt(data, cipherKey.substr(0, kSchemeKeySize)).value_or(ByteString());
}

ByteString LegacyScheme::decrypt(const ByteString& data) const {
  if (data.empty()) return ByteString();
  return xxteaDecrypt(data, cipherKey.substr(0, kSchemeKeySize)).value_or(ByteString());
}

ByteString LegacyScheme::sign(const ByteString& data) const {
  return md5HexFramed(keyText, data);
}

// Unlike the legacy key, this one is raw bytes and is cut before it is stored, so cipherKey.size()
// is exactly 16 when it reaches SM4.
GuoMiCipherScheme::GuoMiCipherScheme(const ByteString& keyText)
    : CipherScheme(GuoMi, sm3Raw(tripled(keyText)).substr(0, kSchemeKeySize), keyText) {}

ByteString GuoMiCipherScheme::encrypt(const ByteString& data) const {
  return SM4_ECB_Encrypt_pkcs7padding(bytesOf(cipherKey), cipherKey.size(), data);
}

ByteString GuoMiCipherScheme::decrypt(const ByteString& data) const {
  return SM4_ECB_Decrypt_pkcs7unpadding(bytesOf(cipherKey), cipherKey.size(), data);
}

ByteString GuoMiCipherScheme::sign(const ByteString& data) const {
  return sm3HexFramed(keyText, data);
}

std::unique_ptr<CipherScheme> makeCipherScheme(bool legacy, const ByteString& keyText) {
  if (legacy) return std::make_unique<LegacyScheme>(keyText);
  return std::make_unique<GuoMiCipherScheme>(keyText);
}

}  // namespace risk
