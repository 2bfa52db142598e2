#include "crypto/md5.h"

#include <cstring>

#include "crypto/block_buffer.h"
#include "crypto/byte_order.h"

namespace risk {
namespace {

inline uint32_t roundF(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t roundH(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t roundI(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

#define MD5_STEP(f, a, b, c, d, k, s, t) a = b + rotl32(a + f(b, c, d) + x[k] + (t), s)
// G(b, c, d) = (b & d) | (c & ~d): the two terms share no bit, so they can be added instead;
// the term without b is then summed while b is still being computed.
#define MD5_STEP_G(a, b, c, d, k, s, t) \
  a = b + rotl32(a + (c & ~d) + x[k] + (t) + (b & d), s)

void md5Transform(uint32_t state[4], const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = loadLittle32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  MD5_STEP(roundF, a, b, c, d, 0, 7, 0xd76aa478);
  MD5_STEP(roundF, d, a, b, c, 1, 12, 0xe8c7b756);
  MD5_STEP(roundF, c, d, a, b, 2, 17, 0x242070db);
  MD5_STEP(roundF, b, c, d, a, 3, 22, 0xc1bdceee);
  MD5_STEP(roundF, a, b, c, d, 4, 7, 0xf57c0faf);
  MD5_STEP(roundF, d, a, b, c, 5, 12, 0x4787c62a);
  MD5_STEP(roundF, c, d, a, b, 6, 17, 0xa8304613);
  MD5_STEP(roundF, b, c, d, a, 7, 22, 0xfd469501);
  MD5_STEP(roundF, a, b, c, d, 8, 7, 0x698098d8);
  MD5_STEP(roundF, d, a, b, c, 9, 12, 0x8b44f7af);
  MD5_STEP(roundF, c, d, a, b, 10, 17, 0xffff5bb1);
  MD5_STEP(roundF, b, c, d, a, 11, 22, 0x895cd7be);
  MD5_STEP(roundF, a, b, c, d, 12, 7, 0x6b901122);
  MD5_STEP(roundF, d, a, b, c, 13, 12, 0xfd987193);
  MD5_STEP(roundF, c, d, a, b, 14, 17, 0xa679438e);
  MD5_STEP(roundF, b, c, d, a, 15, 22, 0x49b40821);

  MD5_STEP_G(a, b, c, d, 1, 5, 0xf61e2562);
  MD5_STEP_G(d, a, b, c, 6, 9, 0xc040b340);
  MD5_STEP_G(c, d, a, b, 11, 14, 0x265e5a51);
  MD5_STEP_G(b, c, d, a, 0, 20, 0xe9b6c7aa);
  MD5_STEP_G(a, b, c, d, 5, 5, 0xd62f105d);
  MD5_STEP_G(d, a, b, c, 10, 9, 0x02441453);
  MD5_STEP_G(c, d, a, b, 15, 14, 0xd8a1e681);
  MD5_STEP_G(b, c, d, a, 4, 20, 0xe7d3fbc8);
  MD5_STEP_G(a, b, c, d, 9, 5, 0x21e1cde6);
  MD5_STEP_G(d, a, b, c, 14, 9, 0xc33707d6);
  MD5_STEP_G(c, d, a, b, 3, 14, 0xf4d50d87);
  MD5_STEP_G(b, c, d, a, 8, 20, 0x455a14ed);
  MD5_STEP_G(a, b, c, d, 13, 5, 0xa9e3e905);
  MD5_STEP_G(d, a, b, c, 2, 9, 0xfcefa3f8);
  MD5_STEP_G(c, d, a, b, 7, 14, 0x676f02d9);
  MD5_STEP_G(b, c, d, a, 12, 20, 0x8d2a4c8a);

  MD5_STEP(roundH, a, b, c, d, 5, 4, 0xfffa3942);
  MD5_STEP(roundH, d, a, b, c, 8, 11, 0x8771f681);
  MD5_STEP(roundH, c, d, a, b, 11, 16, 0x6d9d6122);
  MD5_STEP(roundH, b, c, d, a, 14, 23, 0xfde5380c);
  MD5_STEP(roundH, a, b, c, d, 1, 4, 0xa4beea44);
  MD5_STEP(roundH, d, a, b, c, 4, 11, 0x4bdecfa9);
  MD5_STEP(roundH, c, d, a, b, 7, 16, 0xf6bb4b60);
  MD5_STEP(roundH, b, c, d, a, 10, 23, 0xbebfbc70);
  MD5_STEP(roundH, a, b, c, d, 13, 4, 0x289b7ec6);
  MD5_STEP(roundH, d, a, b, c, 0, 11, 0xeaa127fa);
  MD5_STEP(roundH, c, d, a, b, 3, 16, 0xd4ef3085);
  MD5_STEP(roundH, b, c, d, a, 6, 23, 0x04881d05);
  MD5_STEP(roundH, a, b, c, d, 9, 4, 0xd9d4d039);
  MD5_STEP(roundH, d, a, b, c, 12, 11, 0xe6db99e5);
  MD5_STEP(roundH, c, d, a, b, 15, 16, 0x1fa27cf8);
  MD5_STEP(roundH, b, c, d, a, 2, 23, 0xc4ac5665);

  MD5_STEP(roundI, a, b, c, d, 0, 6, 0xf4292244);
  MD5_STEP(roundI, d, a, b, c, 7, 10, 0x432aff97);
  MD5_STEP(roundI, c, d, a, b, 14, 15, 0xab9423a7);
  MD5_STEP(roundI, b, c, d, a, 5, 21, 0xfc93a039);
  MD5_STEP(roundI, a, b, c, d, 12, 6, 0x655b59c3);
  MD5_STEP(roundI, d, a, b, c, 3, 10, 0x8f0ccc92);
  MD5_STEP(roundI, c, d, a, b, 10, 15, 0xffeff47d);
  MD5_STEP(roundI, b, c, d, a, 1, 21, 0x85845dd1);
  MD5_STEP(roundI, a, b, c, d, 8, 6, 0x6fa87e4f);
  MD5_STEP(roundI, d, a, b, c, 15, 10, 0xfe2ce6e0);
  MD5_STEP(roundI, c, d, a, b, 6, 15, 0xa3014314);
  MD5_STEP(roundI, b, c, d, a, 13, 21, 0x4e0811a1);
  MD5_STEP(roundI, a, b, c, d, 4, 6, 0xf7537e82);
  MD5_STEP(roundI, d, a, b, c, 11, 10, 0xbd3af235);
  MD5_STEP(roundI, c, d, a, b, 2, 15, 0x2ad7d2bb);
  MD5_STEP(roundI, b, c, d, a, 9, 21, 0xeb86d391);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef MD5_STEP_G
#undef MD5_STEP

}  // namespace

void md5Init(Md5Context& context) {
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
  context.count[0] = context.count[1] = 0;
}

void md5Update(Md5Context& context, const uint8_t* data, uint32_t length) {
  uint32_t buffered = (context.count[0] >> 3) & 63;
  uint32_t bitsLow = length << 3;
  context.count[0] += bitsLow;
  if (context.count[0] < bitsLow) ++context.count[1];
  context.count[1] += length >> 29;

  absorbBlocks(context.buffer, buffered, data, length,
               [&](const uint8_t* block) { md5Transform(context.state, block); });
}

void md5Feed(Md5Context& context, const uint8_t* data, size_t length) {
  constexpr size_t kSlice = size_t(1) << 30;
  for (; length > kSlice; data += kSlice, length -= kSlice) md5Update(context, data, uint32_t(kSlice));
  if (length != 0) md5Update(context, data, uint32_t(length));
}

void md5Final(Md5Context& context, uint8_t digest[kMd5DigestSize]) {
  uint8_t lengthBytes[8];
  storeLittle32(lengthBytes, context.count[0]);
  storeLittle32(lengthBytes + 4, context.count[1]);
  static const uint8_t kPadding[64] = {0x80};
  uint32_t buffered = (context.count[0] >> 3) & 63;
  uint32_t padLength = buffered < 56 ? 56 - buffered : 120 - buffered;
  md5Update(context, kPadding, padLength);
  md5Update(context, lengthBytes, 8);
  for (int i = 0; i < 4; ++i) storeLittle32(digest + 4 * i, context.state[i]);
  std::memset(&context, 0, sizeof context);
}

}  // namespace risk
