#pragma once
// SM3 message digest.
#include <cstddef>
#include <cstdint>

namespace risk {

constexpr unsigned kSm3DigestSize = 32;

struct Sm3Context {
  uint8_t buffer[64];
  uint32_t state[8];
  uint64_t blockCount;     // 64-byte blocks already compressed
  uint32_t bufferedBytes;  // bytes waiting in `buffer`
};

void sm3Init(Sm3Context& context);
void sm3Update(Sm3Context& context, const uint8_t* data, size_t length);
void sm3Final(Sm3Context& context, uint8_t digest[kSm3DigestSize]);

// One-shot digest of `length` bytes.
void sm3(const uint8_t* data, size_t length, uint8_t digest[kSm3DigestSize]);

}  // namespace risk
