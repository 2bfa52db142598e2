#pragma once
// SHA-1 message digest.
#include <cstddef>
#include <cstdint>

namespace risk {

constexpr unsigned kSha1DigestSize = 20;

struct Sha1Context {
  uint32_t state[5];
  uint64_t bitCount;
  uint8_t buffer[64];
};

void sha1Init(Sha1Context& context);
void sha1Update(Sha1Context& context, const uint8_t* data, size_t length);
// Writes the digest and clears the context.
void sha1Final(Sha1Context& context, uint8_t digest[kSha1DigestSize]);

}  // namespace risk
