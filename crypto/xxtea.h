#pragma once
// XXTEA over a whole byte string, framed with a trailing length word.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/types.h"

namespace risk {

// Key: the first 16 bytes of keyText, zero-filled from its first zero byte on.
// 4 * (ceil(n / 4) + 1) bytes; none when length is 0 (or does not fit the 32-bit length word).
std::optional<ByteString> xxteaEncrypt(const uint8_t* data, size_t length, const ByteString& keyText);
// None when the decrypted length word does not match the data size (always for 4 bytes or fewer).
std::optional<ByteString> xxteaDecrypt(const uint8_t* data, size_t length, const ByteString& keyText);

inline std::optional<ByteString> xxteaEncrypt(const ByteString& data, const ByteString& keyText) {
  return xxteaEncrypt(reinterpret_cast<const uint8_t*>(data.data()), data.size(), keyText);
}
inline std::optional<ByteString> xxteaDecrypt(const ByteString& data, const ByteString& keyText) {
  return xxteaDecrypt(reinterpret_cast<const uint8_t*>(data.data()), data.size(), keyText);
}

}  // namespace risk
