#pragma once
// AES block cipher (128/192/256-bit keys) and its ECB/PKCS#7 functions.
#include <cstddef>
#include <cstdint>

#include "common/types.h"

namespace risk {

constexpr size_t kAesMaxRoundKeyWords = 60;

// Both halves are expanded together: the cipher's round keys, then those of the equivalent
// inverse cipher.
struct AesKeySchedule {
  int32_t rounds;
  uint32_t encryptKeys[kAesMaxRoundKeyWords];
  int32_t inverseRounds;
  uint32_t decryptKeys[kAesMaxRoundKeyWords];
};

// False (schedule untouched) unless keyLength is 16, 24 or 32.
bool aesExpandKey(const uint8_t* key, size_t keyLength, AesKeySchedule& schedule);
void aesEncryptBlock(const AesKeySchedule& schedule, const uint8_t input[16], uint8_t output[16]);
void aesDecryptBlock(const AesKeySchedule& schedule, const uint8_t input[16], uint8_t output[16]);

// Empty when the key length is not 16, 24 or 32.
ByteString AES_ECB_Encrypt_pkcs7padding(const uint8_t* key, uint64_t keyLength,
                                        const ByteString& input);
// Empty on a wrong key length, a wrong ciphertext length or a bad last byte.
ByteString AES_ECB_Decrypt_pkcs7unpadding(const uint8_t* key, uint64_t keyLength,
                                          const ByteString& input);

}  // namespace risk
