#include "crypto/sm3.h"

#include <cstring>

#include "crypto/block_buffer.h"
#include "crypto/byte_order.h"
#include "crypto/sm3_schedule.h"

namespace risk {
namespace {

inline uint32_t p0(uint32_t x) { return x ^ rotl32(x, 9) ^ rotl32(x, 17); }

// Tj rotated left by j, for every round.
struct RoundConstants {
  uint32_t value[64];
  constexpr RoundConstants() : value() {
    for (unsigned j = 0; j < 64; ++j) {
      uint32_t t = j < 16 ? 0x79cc4519u : 0x7a879d8au;
      unsigned n = j % 32;
      value[j] = n == 0 ? t : (t << n) | (t >> (32 - n));
    }
  }
};
constexpr RoundConstants kRoundConstants;

// One round; the caller rotates the roles of the eight words instead of moving them.
#define SM3_ROUND(j, ff, gg, a, b, c, d, e, f, g, h)                 \
  do {                                                               \
    uint32_t a12 = rotl32(a, 12);                                    \
    uint32_t ss1 = rotl32(a12 + e + kRoundConstants.value[j], 7);    \
    uint32_t ss2 = ss1 ^ a12;                                        \
    uint32_t tt1 = ff(a, b, c) + d + ss2 + sm3WPrime(schedule, j);   \
    uint32_t tt2 = gg(e, f, g) + h + ss1 + w[j];                     \
    b = rotl32(b, 9);                                                \
    f = rotl32(f, 19);                                               \
    d = tt1;                                                         \
    h = p0(tt2);                                                     \
  } while (0)

inline uint32_t ffLow(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t ffHigh(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); }
inline uint32_t ggLow(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t ggHigh(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }

#define SM3_FOUR_ROUNDS(j, ff, gg)                          \
  SM3_ROUND(j, ff, gg, a, b, c, d, e, f, g, h);             \
  SM3_ROUND((j) + 1, ff, gg, d, a, b, c, h, e, f, g);       \
  SM3_ROUND((j) + 2, ff, gg, c, d, a, b, g, h, e, f);       \
  SM3_ROUND((j) + 3, ff, gg, b, c, d, a, f, g, h, e)

// Rounds 4k .. 4k + 3 read W' of group k, so group k + 1 must exist: each group is expanded
// about four groups ahead, amid the rounds, so that its work fills the gaps of their
// dependency chain (measured: 4 % faster than expanding before the four rounds).
#define SM3_EXPAND_AND_ROUND(k, ff, gg)                           \
  SM3_ROUND(4 * (k), ff, gg, a, b, c, d, e, f, g, h);             \
  SM3_ROUND(4 * (k) + 1, ff, gg, d, a, b, c, h, e, f, g);         \
  sm3ExpandGroup(schedule, (k) + 4);                              \
  SM3_ROUND(4 * (k) + 2, ff, gg, c, d, a, b, g, h, e, f);         \
  SM3_ROUND(4 * (k) + 3, ff, gg, b, c, d, a, f, g, h, e)

void sm3Compress(uint32_t state[8], const uint8_t* block) {
  Sm3Schedule schedule;
  sm3LoadBlock(block, schedule);
  const uint32_t* w = schedule.w;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  // Unrolled in full: every constant and offset is known.
  SM3_EXPAND_AND_ROUND(0, ffLow, ggLow);
  SM3_EXPAND_AND_ROUND(1, ffLow, ggLow);
  SM3_EXPAND_AND_ROUND(2, ffLow, ggLow);
  SM3_EXPAND_AND_ROUND(3, ffLow, ggLow);
  SM3_EXPAND_AND_ROUND(4, ffHigh, ggHigh);
  SM3_EXPAND_AND_ROUND(5, ffHigh, ggHigh);
  SM3_EXPAND_AND_ROUND(6, ffHigh, ggHigh);
  SM3_EXPAND_AND_ROUND(7, ffHigh, ggHigh);
  SM3_EXPAND_AND_ROUND(8, ffHigh, ggHigh);
  SM3_EXPAND_AND_ROUND(9, ffHigh, ggHigh);
  SM3_EXPAND_AND_ROUND(10, ffHigh, ggHigh);
  SM3_EXPAND_AND_ROUND(11, ffHigh, ggHigh);
  SM3_EXPAND_AND_ROUND(12, ffHigh, ggHigh);
  SM3_FOUR_ROUNDS(52, ffHigh, ggHigh);
  SM3_FOUR_ROUNDS(56, ffHigh, ggHigh);
  SM3_FOUR_ROUNDS(60, ffHigh, ggHigh);
  state[0] ^= a; state[1] ^= b; state[2] ^= c; state[3] ^= d;
  state[4] ^= e; state[5] ^= f; state[6] ^= g; state[7] ^= h;
}
#undef SM3_EXPAND_AND_ROUND
#undef SM3_FOUR_ROUNDS
#undef SM3_ROUND

}  // namespace

void sm3Init(Sm3Context& context) {
  static const uint32_t kInitial[8] = {0x7380166f, 0x4914b2b9, 0x172442d7, 0xda8a0600,
                                       0xa96f30bc, 0x163138aa, 0xe38dee4d, 0xb0fb0e4e};
  std::memcpy(context.state, kInitial, sizeof kInitial);
  context.blockCount = 0;
  context.bufferedBytes = 0;
}

void sm3Update(Sm3Context& context, const uint8_t* data, size_t length) {
  context.bufferedBytes = uint32_t(absorbBlocks(context.buffer, context.bufferedBytes, data, length,
                                                [&](const uint8_t* block) {
                                                  sm3Compress(context.state, block);
                                                  ++context.blockCount;
                                                }));
}

void sm3Final(Sm3Context& context, uint8_t digest[kSm3DigestSize]) {
  uint64_t bits = (context.blockCount * 64 + context.bufferedBytes) * 8;
  uint32_t n = context.bufferedBytes;
  context.buffer[n++] = 0x80;
  if (n > 56) {
    std::memset(context.buffer + n, 0, 64 - n);
    sm3Compress(context.state, context.buffer);
    n = 0;
  }
  std::memset(context.buffer + n, 0, 56 - n);
  storeBig32(context.buffer + 56, uint32_t(bits >> 32));
  storeBig32(context.buffer + 60, uint32_t(bits));
  sm3Compress(context.state, context.buffer);
  for (int i = 0; i < 8; ++i) storeBig32(digest + 4 * i, context.state[i]);
  std::memset(&context, 0, sizeof context);
}

void sm3(const uint8_t* data, size_t length, uint8_t digest[kSm3DigestSize]) {
  Sm3Context context;
  sm3Init(context);
  sm3Update(context, data, length);
  sm3Final(context, digest);
}

}  // namespace risk
