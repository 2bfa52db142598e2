// ecbDecryptUnpadded with SM4 on arbitrary ciphertext under a key taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "crypto/ecb.h"
#include "crypto/sm4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  risk::Sm4KeySchedule schedule;
  risk::sm4ExpandKey(data, true, schedule);
  const risk::ByteString sealed(reinterpret_cast<const char*>(data + 16), size - 16);
  const risk::ByteString opened = risk::ecbDecryptUnpadded(
      sealed, [&schedule](const uint8_t* in, uint8_t* out, size_t) {
        risk::sm4Block(schedule, in, out);
      });
  if (opened.size() > sealed.size()) std::abort();
  if (!opened.empty() && sealed.size() - opened.size() > 16) std::abort();
  // The public entry point must agree with the driver it wraps.
  if (risk::SM4_ECB_Decrypt_pkcs7unpadding(data, 16, sealed) != opened) std::abort();
  return 0;
}
