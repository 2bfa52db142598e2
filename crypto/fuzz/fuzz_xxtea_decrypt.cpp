// xxteaDecrypt on arbitrary ciphertext: the first byte picks a key length, the rest is data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "crypto/xxtea.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t keyLength = data[0] % 24;
  if (size - 1 < keyLength) return 0;
  const risk::ByteString key(reinterpret_cast<const char*>(data + 1), keyLength);
  const uint8_t* sealed = data + 1 + keyLength;
  const size_t sealedSize = size - 1 - keyLength;
  const auto opened = risk::xxteaDecrypt(sealed, sealedSize, key);
  if (!opened) return 0;
  if (opened->size() > sealedSize || opened->empty()) std::abort();
  // A frame that opens re-seals to the same words.
  const auto resealed = risk::xxteaEncrypt(*opened, key);
  if (!resealed || risk::xxteaDecrypt(*resealed, key) != opened) std::abort();
  return 0;
}
