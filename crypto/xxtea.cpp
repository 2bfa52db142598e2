/*
 * Encrypts and decrypts byte strings with XXTEA. Encryption zero-fills the data to whole words,
 * appends its length as one more word and enciphers everything together. Decryption has to reverse
 * the cipher before it can check the length word, which is the sole test that key and data fit.
 * Words are read and written through the little-endian helpers.
 */
#include "crypto/xxtea.h"

#include <cstring>
#include <limits>

#include "crypto/byte_order.h"

namespace risk {
namespace {

constexpr uint32_t kDelta = 0x9e3779b9;

struct XxteaKey {
  uint32_t word[4];
};

// The key behaves like a C string copied into 16 zeroed bytes.
XxteaKey makeKey(const ByteString& keyText) {
  uint8_t bytes[16] = {};
  for (size_t i = 0; i < 16 && i < keyText.size() && keyText[i] != '\0'; ++i) {
    bytes[i] = uint8_t(keyText[i]);
  }
  XxteaKey key;
  for (int i = 0; i < 4; ++i) key.word[i] = loadLittle32(bytes + 4 * i);
  return key;
}

inline uint32_t mix(uint32_t y, uint32_t z, uint32_t sum, uint32_t p, uint32_t e,
                    const XxteaKey& key) {
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key.word[(p & 3) ^ e] ^ z));
}

// The words live in `v` as little-endian bytes; `count` >= 2.
void encryptWords(uint8_t* v, uint32_t count, const XxteaKey& key) {
  const uint32_t last = count - 1;
  // Gives 32 rounds for 2 words and 6 for 53 or more; a count of 0 would divide by zero.
  uint32_t rounds = 6 + 52 / count;
  uint32_t sum = 0;
  uint32_t z = loadLittle32(v + 4 * last);
  while (rounds-- > 0) {
    sum += kDelta;
    const uint32_t e = (sum >> 2) & 3;
    // current carries the old value of word p over from the previous step, because word p itself
    // is overwritten before its successor is processed.
    uint32_t current = loadLittle32(v);
    for (uint32_t p = 0; p < last; ++p) {
      uint32_t y = loadLittle32(v + 4 * (p + 1));
      z = current + mix(y, z, sum, p, e, key);
      storeLittle32(v + 4 * p, z);
      current = y;
    }
    // The last word's right neighbour is word 0, which this round has already changed, so it is
    // loaded again.
    z = current + mix(loadLittle32(v), z, sum, last, e, key);
    storeLittle32(v + 4 * last, z);
  }
}

void decryptWords(uint8_t* v, uint32_t count, const XxteaKey& key) {
  const uint32_t last = count - 1;
  uint32_t rounds = 6 + 52 / count;
  // kDelta is odd, so the sum stays nonzero until every round has been undone, and the loop stops
  // exactly there.
  uint32_t sum = rounds * kDelta;
  uint32_t y = loadLittle32(v);
  while (sum != 0) {
    const uint32_t e = (sum >> 2) & 3;
    uint32_t current = loadLittle32(v + 4 * last);
    for (uint32_t p = last; p > 0; --p) {
      uint32_t z = loadLittle32(v + 4 * (p - 1));
      y = current - mix(y, z, sum, p, e, key);
      storeLittle32(v + 4 * p, y);
      current = z;
    }
    y = current - mix(y, loadLittle32(v + 4 * last), sum, 0, e, key);
    storeLittle32(v, y);
    sum -= kDelta;
  }
}

}  // namespace

std::optional<ByteString> xxteaEncrypt(const uint8_t* data, size_t length, const ByteString& keyText) {
  // The length word is 32 bits wide; longer data cannot be framed.
  if (length == 0 || length > std::numeric_limits<uint32_t>::max() - 3) return std::nullopt;
  const size_t dataWords = (length + 3) / 4;
  ByteString buffer((dataWords + 1) * 4, '\0');
  uint8_t* v = reinterpret_cast<uint8_t*>(&buffer[0]);
  std::memcpy(v, data, length);
  storeLittle32(v + 4 * dataWords, uint32_t(length));
  encryptWords(v, uint32_t(dataWords + 1), makeKey(keyText));
  return buffer;
}

std::optional<ByteString> xxteaDecrypt(const uint8_t* data, size_t length, const ByteString& keyText) {
  // A single word would be only the length word, and the cipher needs at least two.
  if (length <= 4 || length > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  const size_t words = (length + 3) / 4;
  ByteString buffer(words * 4, '\0');
  uint8_t* v = reinterpret_cast<uint8_t*>(&buffer[0]);
  std::memcpy(v, data, length);
  decryptWords(v, uint32_t(words), makeKey(keyText));
  const uint32_t claimed = loadLittle32(v + 4 * (words - 1));
  const size_t payload = 4 * (words - 1);
  // The length may be at most 3 below the payload: for 12 bytes the payload is 8, so 5 to 8 pass
  // and 4 or 9 fail.
  if (claimed > payload || size_t(claimed) + 3 < payload) return std::nullopt;
  buffer.resize(claimed);
  return buffer;
}

}  // namespace risk
