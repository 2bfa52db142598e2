#include "crypto/sha1.h"

#include <cstring>

#include "crypto/block_buffer.h"
#include "crypto/byte_order.h"

namespace risk {
namespace {

void sha1Transform(uint32_t state[5], const uint8_t* block) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = loadBig32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

  // The schedule is kept as a 16-word ring, expanded in step.
  auto schedule = [&w](int t) -> uint32_t {
    if (t < 16) return w[t];
    uint32_t v = rotl32(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
    w[t & 15] = v;
    return v;
  };
  auto step = [&](uint32_t f, uint32_t k, uint32_t word) {
    uint32_t temp = rotl32(a, 5) + f + e + k + word;
    e = d;
    d = c;
    c = rotl32(b, 30);
    b = a;
    a = temp;
  };
  for (int t = 0; t < 20; ++t) step(d ^ (b & (c ^ d)), 0x5a827999, schedule(t));
  for (int t = 20; t < 40; ++t) step(b ^ c ^ d, 0x6ed9eba1, schedule(t));
  for (int t = 40; t < 60; ++t) step((b & c) | (d & (b | c)), 0x8f1bbcdc, schedule(t));
  for (int t = 60; t < 80; ++t) step(b ^ c ^ d, 0xca62c1d6, schedule(t));

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

}  // namespace

void sha1Init(Sha1Context& context) {
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
  context.state[4] = 0xc3d2e1f0;
  context.bitCount = 0;
}

void sha1Update(Sha1Context& context, const uint8_t* data, size_t length) {
  size_t buffered = (context.bitCount >> 3) & 63;
  context.bitCount += uint64_t(length) << 3;
  absorbBlocks(context.buffer, buffered, data, length,
               [&](const uint8_t* block) { sha1Transform(context.state, block); });
}

void sha1Final(Sha1Context& context, uint8_t digest[kSha1DigestSize]) {
  uint8_t lengthBytes[8];
  storeBig32(lengthBytes, uint32_t(context.bitCount >> 32));
  storeBig32(lengthBytes + 4, uint32_t(context.bitCount));
  static const uint8_t kPadding[64] = {0x80};
  size_t buffered = (context.bitCount >> 3) & 63;
  sha1Update(context, kPadding, buffered < 56 ? 56 - buffered : 120 - buffered);
  sha1Update(context, lengthBytes, 8);
  for (int i = 0; i < 5; ++i) storeBig32(digest + 4 * i, context.state[i]);
  std::memset(&context, 0, sizeof context);
}

}  // namespace risk
