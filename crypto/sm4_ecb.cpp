#include "crypto/ecb.h"
#include "crypto/sm4.h"

namespace risk {

ByteString SM4_ECB_Encrypt_pkcs7padding(const uint8_t* key, uint64_t, const ByteString& input) {
  Sm4KeySchedule schedule;
  sm4ExpandKey(key, false, schedule);
  return ecbEncryptPadded(input, [&schedule](const uint8_t* in, uint8_t* out, size_t) {
    sm4Block(schedule, in, out);
  });
}

ByteString SM4_ECB_Decrypt_pkcs7unpadding(const uint8_t* key, uint64_t, const ByteString& input) {
  Sm4KeySchedule schedule;
  sm4ExpandKey(key, true, schedule);
  return ecbDecryptUnpadded(input, [&schedule](const uint8_t* in, uint8_t* out, size_t) {
    sm4Block(schedule, in, out);
  });
}

}  // namespace risk
