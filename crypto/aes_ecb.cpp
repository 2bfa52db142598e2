#include "crypto/aes.h"
#include "crypto/ecb.h"

namespace risk {

// The 64-bit length is checked before it narrows to size_t (32 bits on some targets).
ByteString AES_ECB_Encrypt_pkcs7padding(const uint8_t* key, uint64_t keyLength,
                                        const ByteString& input) {
  AesKeySchedule schedule;
  if (keyLength > 32 || !aesExpandKey(key, size_t(keyLength), schedule)) return ByteString();
  return ecbEncryptPadded(input, [&schedule](const uint8_t* in, uint8_t* out, size_t) {
    aesEncryptBlock(schedule, in, out);
  });
}

ByteString AES_ECB_Decrypt_pkcs7unpadding(const uint8_t* key, uint64_t keyLength,
                                          const ByteString& input) {
  AesKeySchedule schedule;
  if (keyLength > 32 || !aesExpandKey(key, size_t(keyLength), schedule)) return ByteString();
  return ecbDecryptUnpadded(input, [&schedule](const uint8_t* in, uint8_t* out, size_t) {
    aesDecryptBlock(schedule, in, out);
  });
}

}  // namespace risk
