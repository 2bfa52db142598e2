/*
 * Converts between a JSON document and the bytes of its file: an MD5 checksum as 32 hexadecimal
 * characters, then the enciphered text. Saving dumps the document, enciphers it, prefixes the
 * checksum and replaces the file; loading takes these steps in reverse. Content that fails a step
 * on loading gives an empty object, so callers can search or edit the result without checking it.
 */
#include "store/store_file.h"

#include "crypto/aes.h"
#include "crypto/digest.h"
#include "crypto/encoding.h"
#include "crypto/xxtea.h"
#include "store/file_io.h"
#include "store/rc4.h"

namespace risk {
namespace {

constexpr size_t kChecksumTextSize = 32;

const uint8_t* keyBytes(const StoreFile& file) {
  return reinterpret_cast<const uint8_t*>(file.keyText.data());
}

std::string fullPath(const std::string& directory, const StoreFile& file) {
  return directory + "/" + file.path;
}

}  // namespace

ByteString encipherStoreText(const StoreFile& file, const ByteString& plain) {
  switch (file.cipherMode) {
    case kStoreCipherXxtea:
      return xxteaEncrypt(plain, file.keyText).value_or(ByteString());
    case kStoreCipherAesEcb:
      return AES_ECB_Encrypt_pkcs7padding(keyBytes(file), file.keyText.size(), plain);
    case kStoreCipherRc4:
      return rc4Crypt(plain, file.keyText);
    default:
      return {};
  }
}

ByteString decipherStoreText(const StoreFile& file, const ByteString& cipher) {
  switch (file.cipherMode) {
    case kStoreCipherXxtea:
      return xxteaDecrypt(cipher, file.keyText).value_or(ByteString());
    case kStoreCipherAesEcb:
      return AES_ECB_Decrypt_pkcs7unpadding(keyBytes(file), file.keyText.size(), cipher);
    case kStoreCipherRc4:
      return rc4Crypt(cipher, file.keyText);
    default:
      return {};
  }
}

ByteString encodeStoreContent(const StoreFile& file, const std::string& documentText) {
  const ByteString cipher = encipherStoreText(file, documentText);
  // Empty cipher text means failure, which saveStoreDocument reports as false before it touches
  // the old file.
  if (cipher.empty()) return {};
  return md5Hex(cipher) + cipher;
}

json::Value decodeStoreContent(const StoreFile& file, const ByteString& content) {
  json::Value empty = json::Value::object();
  // Exactly 32 bytes would be a checksum with nothing behind it; 40 bytes leave 8 of cipher text.
  if (content.size() <= kChecksumTextSize) return empty;
  const ByteString checksum = hexDecode(content.substr(0, kChecksumTextSize));
  const ByteString cipher = content.substr(kChecksumTextSize);
  // The checksum covers the cipher text, not the plain text, so a damaged file is turned away
  // before it is deciphered.
  if (checksum.size() != 16 || md5Raw(cipher) != checksum) return empty;
  const ByteString plain = decipherStoreText(file, cipher);
  if (plain.empty()) return empty;
  json::Value document;
  if (!json::parse(plain, document) || !document.is_object()) return empty;
  return document;
}

json::Value loadStoreDocument(const std::string& directory, const StoreFile& file) {
  return decodeStoreContent(file, readFileBounded(fullPath(directory, file), kStoreFileReadLimit));
}

bool saveStoreDocument(const std::string& directory, const StoreFile& file,
                       const json::Value& document) {
  const ByteString content = encodeStoreContent(file, json::dump(document));
  if (content.empty()) return false;
  // Must come before the replacement, which creates its temporary file beside the target and fails
  // if that directory is missing.
  if (!createDirectoriesAlong(directory, file.path)) return false;
  return replaceFileAtomically(fullPath(directory, file), content);
}

}  // namespace risk
