#pragma once
// SM3's message expansion, four words at a time: a vector form where the processor has one
// (SSE2 on x86-64, NEON on arm64) and the scalar form everywhere else and as the tests'
// reference. `sm3LoadBlock`, `sm3ExpandGroup` and `sm3WPrime` below are the one place that
// chooses.
#include <cstdint>

#include "crypto/byte_order.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define RISK_SM3_VECTOR_SCHEDULE 1
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#define RISK_SM3_VECTOR_SCHEDULE 1
#endif

namespace risk {

// Group n is W[4n .. 4n + 3], n = 0 .. 16.
struct Sm3Schedule {
  alignas(16) uint32_t w[68];       // W[j]
  alignas(16) uint32_t wPrime[64];  // W'[j] = W[j] ^ W[j + 4], kept by the vector form only
};

inline uint32_t sm3P1(uint32_t x) { return x ^ rotl32(x, 15) ^ rotl32(x, 23); }

// Groups 0 to 3 from the block.
inline void sm3LoadBlockScalar(const uint8_t block[64], Sm3Schedule& s) {
  for (int j = 0; j < 16; ++j) s.w[j] = loadBig32(block + 4 * j);
}

inline void sm3ExpandWordScalar(uint32_t* w, int j) {
  w[j] = sm3P1(w[j - 16] ^ w[j - 9] ^ rotl32(w[j - 3], 15)) ^ rotl32(w[j - 13], 7) ^ w[j - 6];
}

// Group n (4 .. 16) from the four before it. Written out word by word, and W' left to the
// rounds: as a loop, or with W' stored here, the compiler vectorises the words in pairs into
// wide loads of words just stored one by one, which wait for those stores (1.5 times slower).
inline void sm3ExpandGroupScalar(Sm3Schedule& s, int n) {
  sm3ExpandWordScalar(s.w, 4 * n);
  sm3ExpandWordScalar(s.w, 4 * n + 1);
  sm3ExpandWordScalar(s.w, 4 * n + 2);
  sm3ExpandWordScalar(s.w, 4 * n + 3);
}

inline uint32_t sm3WPrimeScalar(const Sm3Schedule& s, int j) { return s.w[j] ^ s.w[j + 4]; }

#ifdef RISK_SM3_VECTOR_SCHEDULE
namespace sm3vector {

// One group in a register, lane 0 the lowest index.
#if defined(__SSE2__)
using Words = __m128i;
inline Words loadBig(const uint8_t* p) {
  Words v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xb1), 0xb1);
}
inline Words load(const uint32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint32_t* p, Words v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline Words eor(Words a, Words b) { return _mm_xor_si128(a, b); }
template <int n>
inline Words rotl(Words v) {
  return _mm_or_si128(_mm_slli_epi32(v, n), _mm_srli_epi32(v, 32 - n));
}
// Lanes k .. 3 of a, then lanes 0 .. k - 1 of b.
template <int k>
inline Words concat(Words a, Words b) {
  return _mm_or_si128(_mm_srli_si128(a, 4 * k), _mm_slli_si128(b, 16 - 4 * k));
}
// Lanes 1 .. 3 of a, then zero.
inline Words dropFirst(Words a) { return _mm_srli_si128(a, 4); }
// Zero in lanes 0 .. 2, lane 0 of a in lane 3.
inline Words firstToLast(Words a) { return _mm_slli_si128(a, 12); }
#else
using Words = uint32x4_t;
inline Words loadBig(const uint8_t* p) { return vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(p))); }
inline Words load(const uint32_t* p) { return vld1q_u32(p); }
inline void store(uint32_t* p, Words v) { vst1q_u32(p, v); }
inline Words eor(Words a, Words b) { return veorq_u32(a, b); }
template <int n>
inline Words rotl(Words v) {
  return vsriq_n_u32(vshlq_n_u32(v, n), v, 32 - n);
}
template <int k>
inline Words concat(Words a, Words b) {
  return vextq_u32(a, b, k);
}
inline Words dropFirst(Words a) { return vextq_u32(a, vdupq_n_u32(0), 1); }
inline Words firstToLast(Words a) { return vextq_u32(vdupq_n_u32(0), a, 1); }
#endif

inline Words p1(Words x) { return eor(eor(x, rotl<15>(x)), rotl<23>(x)); }

}  // namespace sm3vector

inline void sm3LoadBlockVector(const uint8_t block[64], Sm3Schedule& s) {
  using namespace sm3vector;
  Words g0 = loadBig(block), g1 = loadBig(block + 16);
  Words g2 = loadBig(block + 32), g3 = loadBig(block + 48);
  store(s.w, g0);
  store(s.w + 4, g1);
  store(s.w + 8, g2);
  store(s.w + 12, g3);
  store(s.wPrime, eor(g0, g1));
  store(s.wPrime + 4, eor(g1, g2));
  store(s.wPrime + 8, eor(g2, g3));
}

// W[4n + 3] needs W[4n] of the same group: its lane is computed with zero in W[4n]'s place and
// mended afterwards, P1 being linear: P1(rotl15(x)) = rotl15(x) ^ rotl30(x) ^ rotl6(x).
inline void sm3ExpandGroupVector(Sm3Schedule& s, int n) {
  using namespace sm3vector;
  const uint32_t* w = s.w + 4 * n;
  Words g4 = load(w - 16), g3 = load(w - 12), g2 = load(w - 8), g1 = load(w - 4);
  Words sum = eor(eor(g4, concat<3>(g3, g2)), rotl<15>(dropFirst(g1)));
  Words next = eor(eor(p1(sum), rotl<7>(concat<3>(g4, g3))), concat<2>(g2, g1));
  Words first = firstToLast(next);
  next = eor(eor(next, rotl<15>(first)), eor(rotl<30>(first), rotl<6>(first)));
  store(s.w + 4 * n, next);
  store(s.wPrime + 4 * (n - 1), eor(g1, next));
}

inline uint32_t sm3WPrimeVector(const Sm3Schedule& s, int j) { return s.wPrime[j]; }

inline void sm3LoadBlock(const uint8_t block[64], Sm3Schedule& s) { sm3LoadBlockVector(block, s); }
inline void sm3ExpandGroup(Sm3Schedule& s, int n) { sm3ExpandGroupVector(s, n); }
inline uint32_t sm3WPrime(const Sm3Schedule& s, int j) { return sm3WPrimeVector(s, j); }
#else
inline void sm3LoadBlock(const uint8_t block[64], Sm3Schedule& s) { sm3LoadBlockScalar(block, s); }
inline void sm3ExpandGroup(Sm3Schedule& s, int n) { sm3ExpandGroupScalar(s, n); }
inline uint32_t sm3WPrime(const Sm3Schedule& s, int j) { return sm3WPrimeScalar(s, j); }
#endif

}  // namespace risk
