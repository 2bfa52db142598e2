#pragma once
// SM4 block cipher (128-bit key) and its ECB/PKCS#7 functions.
#include <cstdint>

#include "common/types.h"

namespace risk {

// Round keys in the order the rounds use them (reversed for decryption).
struct Sm4KeySchedule {
  uint32_t roundKeys[32];
};

void sm4ExpandKey(const uint8_t key[16], bool forDecryption, Sm4KeySchedule& schedule);
void sm4Block(const Sm4KeySchedule& schedule, const uint8_t input[16], uint8_t output[16]);

// Always reads 16 key bytes; keyLength is not consulted.
ByteString SM4_ECB_Encrypt_pkcs7padding(const uint8_t* key, uint64_t keyLength,
                                        const ByteString& input);
// Empty on a wrong ciphertext length or a bad last byte.
ByteString SM4_ECB_Decrypt_pkcs7unpadding(const uint8_t* key, uint64_t keyLength,
                                          const ByteString& input);

}  // namespace risk
