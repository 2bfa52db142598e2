#pragma once
// The compact AES tables, computed at compile time from the field arithmetic.
#include <cstdint>

namespace risk {
namespace aes_tables {

constexpr uint8_t xtime(uint8_t x) { return uint8_t((x << 1) ^ ((x >> 7) * 0x1b)); }

constexpr uint8_t multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  for (; b != 0; b >>= 1, a = xtime(a)) {
    if (b & 1) product ^= a;
  }
  return product;
}

constexpr uint8_t inverse(uint8_t x) {
  // x^254 is the multiplicative inverse (and maps 0 to 0).
  uint8_t result = 1;
  uint8_t power = x;
  for (unsigned e = 254; e != 0; e >>= 1, power = multiply(power, power)) {
    if (e & 1) result = multiply(result, power);
  }
  return x == 0 ? 0 : result;
}

constexpr uint8_t rotl8(uint8_t x, unsigned n) { return uint8_t((x << n) | (x >> (8 - n))); }

constexpr uint8_t substitute(uint8_t x) {
  uint8_t b = inverse(x);
  return uint8_t(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^ rotl8(b, 4) ^ 0x63);
}

// Entry x: S(x) in the low byte, 2 * S(x) in the high byte (512 bytes).
struct SboxXtimeTable {
  uint16_t entry[256];
  constexpr SboxXtimeTable() : entry() {
    for (unsigned x = 0; x < 256; ++x) {
      uint8_t s = substitute(uint8_t(x));
      entry[x] = uint16_t(s | xtime(s) << 8);
    }
  }
};

// Entry x: the bytes 0e*s, 09*s, 0d*s, 0b*s (high to low) with s = S^-1(x) (1 KiB).
struct InverseRoundTable {
  uint32_t entry[256];
  constexpr InverseRoundTable() : entry() {
    uint8_t inverseSbox[256] = {};
    for (unsigned x = 0; x < 256; ++x) inverseSbox[substitute(uint8_t(x))] = uint8_t(x);
    for (unsigned x = 0; x < 256; ++x) {
      uint8_t s = inverseSbox[x];
      entry[x] = uint32_t(multiply(s, 0x0e)) << 24 | uint32_t(multiply(s, 0x09)) << 16 |
                 uint32_t(multiply(s, 0x0d)) << 8 | multiply(s, 0x0b);
    }
  }
};

constexpr uint8_t kRoundConstants[10] = {0x01, 0x02, 0x04, 0x08, 0x10,
                                         0x20, 0x40, 0x80, 0x1b, 0x36};

}  // namespace aes_tables
}  // namespace risk
