#pragma once
// One enciphered store file: 32 hexadecimal MD5 characters of the cipher text, then the cipher
// text of a JSON document { package name: { entry name: value, ... }, ... }.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/json.h"
#include "common/types.h"

namespace risk {

// Reading a store file stops at this size.
constexpr size_t kStoreFileReadLimit = 32u * 1024 * 1024;

enum StoreFileKind : int32_t { kStoreFileInBaseDirectory = 0 };
enum StoreCipherMode : int32_t { kStoreCipherXxtea = 0, kStoreCipherAesEcb = 1, kStoreCipherRc4 = 2 };

struct StoreFile {
  int32_t kind = kStoreFileInBaseDirectory;  // descriptors of other kinds are skipped
  std::string path;                          // relative to `baseDirectory`
  std::string keyText;
  int32_t cipherMode = kStoreCipherXxtea;
};

// Empty on failure or an unknown mode.
ByteString encipherStoreText(const StoreFile& file, const ByteString& plain);
ByteString decipherStoreText(const StoreFile& file, const ByteString& cipher);

// The file's content framed as above; empty when the text cannot be enciphered.
ByteString encodeStoreContent(const StoreFile& file, const std::string& documentText);
// The document of a file's content: an object, empty (`{}`) when the content is short, its
// checksum does not match, or it does not decipher to a JSON object.
json::Value decodeStoreContent(const StoreFile& file, const ByteString& content);

// Reads the file under `directory`; a missing or damaged file gives the empty document.
json::Value loadStoreDocument(const std::string& directory, const StoreFile& file);
// Replaces the file under `directory` with `document`, creating its directories first.
bool saveStoreDocument(const std::string& directory, const StoreFile& file,
                       const json::Value& document);

}  // namespace risk
