/*
 * Runs XXTEA in either direction over a vector of words in place, with helpers that pack bytes
 * into little-endian words and back. A caller packs the data with wordsOf, appends whatever length
 * word it wants, loads the key with keyWords, calls referenceXxtea and unpacks with bytesOfWords.
 */
#pragma once
// Textbook XXTEA over 32-bit words, written independently of crypto/xxtea.cpp so that the
// framing tests can build ciphertexts with any length word.
#include <cstdint>
#include <string>
#include <vector>

namespace risk::testing {

inline void referenceXxtea(std::vector<uint32_t>& v, const uint32_t key[4], bool encrypt) {
  const uint32_t delta = 0x9e3779b9;
  const size_t n = v.size();
  if (n < 2) return;
  // Short inputs get more rounds: 32 for 2 words, 14 for 6, and 6 from 53 words on.
  uint32_t rounds = 6 + 52 / uint32_t(n);
  auto mx = [&](uint32_t y, uint32_t z, uint32_t sum, size_t p, uint32_t e) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
  };
  if (encrypt) {
    uint32_t sum = 0, z = v[n - 1];
    do {
      sum += delta;
      uint32_t e = (sum >> 2) & 3;
      for (size_t p = 0; p < n; ++p) {
        uint32_t y = v[(p + 1) % n];
        z = v[p] += mx(y, z, sum, p, e);
      }
    } while (--rounds);
    return;
  }
  // Decryption starts from the sum that encryption ended with and walks rounds and words
  // backwards, reaching 0 after the same number of rounds.
  uint32_t sum = rounds * delta, y = v[0];
  do {
    uint32_t e = (sum >> 2) & 3;
    for (size_t p = n; p-- > 0;) {
      uint32_t z = v[(p + n - 1) % n];
      y = v[p] -= mx(y, z, sum, p, e);
    }
    sum -= delta;
  } while (sum != 0);
}

inline std::vector<uint32_t> wordsOf(const std::string& bytes) {
  std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
  for (size_t i = 0; i < bytes.size(); ++i) words[i / 4] |= uint32_t(uint8_t(bytes[i])) << (8 * (i % 4));
  return words;
}

inline std::string bytesOfWords(const std::vector<uint32_t>& words) {
  std::string bytes;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(char(w >> (8 * i)));
  }
  return bytes;
}

// Key words from a 16-byte key given as text.
inline void keyWords(const std::string& key16, uint32_t key[4]) {
  // key16 must hold at least 13 bytes; fewer give less than four words, and the loop would read
  // past the end.
  std::vector<uint32_t> words = wordsOf(key16);
  for (int i = 0; i < 4; ++i) key[i] = words[i];
}

}  // namespace risk::testing
