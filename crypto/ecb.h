#pragma once
// ECB mode with PKCS#7 padding over any 16-byte block cipher.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/types.h"

namespace risk {

constexpr size_t kCipherBlockSize = 16;

// Enciphers or deciphers one block; `length` is always kCipherBlockSize.
using BlockFunction = std::function<void(const uint8_t* input, uint8_t* output, size_t length)>;

// 16 * (n / 16 + 1) bytes for n input bytes.
ByteString ecbEncryptPadded(const ByteString& input, const BlockFunction& block);
// Empty when the length is 0 or not a multiple of 16, or when the last byte exceeds 16.
ByteString ecbDecryptUnpadded(const ByteString& input, const BlockFunction& block);

}  // namespace risk
