// ecbDecryptUnpadded with AES on arbitrary ciphertext; the first byte picks the key size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "crypto/aes.h"
#include "crypto/ecb.h"

// The input is a selector byte, then the key, then the ciphertext.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Yields 16, 24 or 32, the AES key sizes: a first byte of 7 gives 24. A refusal by aesExpandKey
  // is therefore a failure.
  const size_t keyLength = 16 + 8 * (data[0] % 3);
  if (size - 1 < keyLength) return 0;
  risk::AesKeySchedule schedule;
  if (!risk::aesExpandKey(data + 1, keyLength, schedule)) std::abort();
  const risk::ByteString sealed(reinterpret_cast<const char*>(data + 1 + keyLength),
                                size - 1 - keyLength);
  const risk::ByteString opened = risk::ecbDecryptUnpadded(
      sealed, [&schedule](const uint8_t* in, uint8_t* out, size_t) {
        risk::aesDecryptBlock(schedule, in, out);
      });
  if (opened.size() > sealed.size()) std::abort();
  // Unpadding may remove at most one block.
  if (!opened.empty() && sealed.size() - opened.size() > 16) std::abort();
  return 0;
}
