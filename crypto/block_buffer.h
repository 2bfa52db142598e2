#pragma once
// The 64-byte block buffering that MD5, SHA-1 and SM3 share.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace risk {

constexpr size_t kDigestBlockSize = 64;

// Adds `length` bytes to `buffer`, which holds `buffered` bytes: every block completed, in the
// buffer or straight from `data`, goes to `compress(block)`. Returns the bytes left buffered.
template <typename Compress>
size_t absorbBlocks(uint8_t (&buffer)[kDigestBlockSize], size_t buffered, const uint8_t* data,
                    size_t length, Compress compress) {
  if (buffered != 0) {
    const size_t room = kDigestBlockSize - buffered;
    if (length < room) {
      std::memcpy(buffer + buffered, data, length);
      return buffered + length;
    }
    std::memcpy(buffer + buffered, data, room);
    compress(buffer);
    data += room;
    length -= room;
  }
  for (; length >= kDigestBlockSize; data += kDigestBlockSize, length -= kDigestBlockSize) compress(data);
  if (length != 0) std::memcpy(buffer, data, length);
  return length;
}

}  // namespace risk
