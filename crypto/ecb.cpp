/*
 * Runs the caller's block function over a byte string 16 bytes at a time, each block independently
 * of the others, adding the padding before encryption and removing it after decryption.
 */
#include "crypto/ecb.h"

#include <cstring>

namespace risk {

ByteString ecbEncryptPadded(const ByteString& input, const BlockFunction& block) {
  const size_t n = input.size();
  // Clearing the low four bits rounds down to a multiple of 16: n = 20 gives whole = 16 and a
  // 32-byte output.
  const size_t whole = n & ~size_t(kCipherBlockSize - 1);
  ByteString output(whole + kCipherBlockSize, '\0');
  const uint8_t* in = reinterpret_cast<const uint8_t*>(input.data());
  uint8_t* out = reinterpret_cast<uint8_t*>(&output[0]);
  for (size_t offset = 0; offset < whole; offset += kCipherBlockSize) {
    block(in + offset, out + offset, kCipherBlockSize);
  }
  const size_t rest = n - whole;
  uint8_t last[kCipherBlockSize];
  std::memcpy(last, in + whole, rest);
  // The fill value is the fill count: rest = 4 appends twelve bytes of 12, and rest = 0 a whole
  // block of 16s.
  std::memset(last + rest, int(kCipherBlockSize - rest), kCipherBlockSize - rest);
  block(last, out + whole, kCipherBlockSize);
  return output;
}

ByteString ecbDecryptUnpadded(const ByteString& input, const BlockFunction& block) {
  const size_t n = input.size();
  if (n == 0 || n % kCipherBlockSize != 0) return ByteString();
  ByteString output(n, '\0');
  const uint8_t* in = reinterpret_cast<const uint8_t*>(input.data());
  uint8_t* out = reinterpret_cast<uint8_t*>(&output[0]);
  for (size_t offset = 0; offset < n; offset += kCipherBlockSize) {
    block(in + offset, out + offset, kCipherBlockSize);
  }
  // Only the last byte is checked; the other padding bytes are left unexamined.
  const size_t padding = out[n - 1];
  if (padding > kCipherBlockSize) return ByteString();
  // Here n is at least 16 and padding at most 16, so the subtraction cannot wrap.
  output.resize(n - padding);
  return output;
}

}  // namespace risk
