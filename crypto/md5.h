#pragma once
// MD5 message digest (RFC 1321).
#include <cstddef>
#include <cstdint>

namespace risk {

constexpr unsigned kMd5DigestSize = 16;

// Reference-code layout: chaining words, bit count as two 32-bit halves (low first), block buffer.
struct Md5Context {
  uint32_t state[4];
  uint32_t count[2];
  uint8_t buffer[64];
};

void md5Init(Md5Context& context);
void md5Update(Md5Context& context, const uint8_t* data, uint32_t length);
// md5Update over any length: the context takes 32-bit lengths, so larger inputs go in slices.
void md5Feed(Md5Context& context, const uint8_t* data, size_t length);
void md5Final(Md5Context& context, uint8_t digest[kMd5DigestSize]);

}  // namespace risk
