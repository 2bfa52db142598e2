#include "crypto/aes.h"

#include "crypto/aes_tables.h"
#include "crypto/byte_order.h"

namespace risk {
namespace {

constexpr aes_tables::SboxXtimeTable kSboxXtime;
constexpr aes_tables::InverseRoundTable kInverseRound;

inline uint32_t sbox(uint32_t x) { return kSboxXtime.entry[x & 0xff] & 0xff; }

inline uint32_t subWord(uint32_t w) {
  return sbox(w >> 24) << 24 | sbox(w >> 16) << 16 | sbox(w >> 8) << 8 | sbox(w);
}

inline uint32_t inverseSbox(uint32_t x) {
  uint32_t t = kInverseRound.entry[x & 0xff];
  return (t ^ t >> 8 ^ t >> 16 ^ t >> 24) & 0xff;
}

// InvMixColumns of one word: S^-1(S(b)) = b, so the table entries give the products directly.
inline uint32_t inverseMixWord(uint32_t w) {
  return kInverseRound.entry[sbox(w >> 24)] ^ rotr32(kInverseRound.entry[sbox(w >> 16)], 8) ^
         rotr32(kInverseRound.entry[sbox(w >> 8)], 16) ^ rotr32(kInverseRound.entry[sbox(w)], 24);
}

// SubBytes, ShiftRows and MixColumns for output column (a, b, c, d are the source columns).
inline uint32_t forwardColumn(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  uint32_t e0 = kSboxXtime.entry[a >> 24];
  uint32_t e1 = kSboxXtime.entry[(b >> 16) & 0xff];
  uint32_t e2 = kSboxXtime.entry[(c >> 8) & 0xff];
  uint32_t e3 = kSboxXtime.entry[d & 0xff];
  uint32_t plain = (e0 & 0xff) << 24 | (e1 & 0xff) << 16 | (e2 & 0xff) << 8 | (e3 & 0xff);
  uint32_t doubled = (e0 >> 8) << 24 | (e1 >> 8) << 16 | (e2 >> 8) << 8 | (e3 >> 8);
  return doubled ^ rotl32(plain ^ doubled, 8) ^ rotl32(plain ^ rotl32(plain, 8), 16);
}

inline uint32_t lastForwardColumn(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return sbox(a >> 24) << 24 | sbox(b >> 16) << 16 | sbox(c >> 8) << 8 | sbox(d);
}

inline uint32_t inverseColumn(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return kInverseRound.entry[a >> 24] ^ rotr32(kInverseRound.entry[(b >> 16) & 0xff], 8) ^
         rotr32(kInverseRound.entry[(c >> 8) & 0xff], 16) ^
         rotr32(kInverseRound.entry[d & 0xff], 24);
}

inline uint32_t lastInverseColumn(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return inverseSbox(a >> 24) << 24 | inverseSbox(b >> 16) << 16 | inverseSbox(c >> 8) << 8 |
         inverseSbox(d);
}

}  // namespace

bool aesExpandKey(const uint8_t* key, size_t keyLength, AesKeySchedule& schedule) {
  if (keyLength != 16 && keyLength != 24 && keyLength != 32) return false;
  const unsigned nk = unsigned(keyLength / 4);
  const unsigned nr = nk + 6;
  const unsigned words = 4 * (nr + 1);
  uint32_t* w = schedule.encryptKeys;
  for (unsigned i = 0; i < nk; ++i) w[i] = loadBig32(key + 4 * i);
  for (unsigned i = nk; i < words; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = subWord(rotl32(temp, 8)) ^ uint32_t(aes_tables::kRoundConstants[i / nk - 1]) << 24;
    } else if (nk > 6 && i % nk == 4) {
      temp = subWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  schedule.rounds = int32_t(nr);

  // Equivalent inverse cipher: rounds reversed, InvMixColumns on all but the outer ones.
  uint32_t* dw = schedule.decryptKeys;
  for (unsigned round = 0; round <= nr; ++round) {
    const uint32_t* source = w + 4 * (nr - round);
    bool outer = round == 0 || round == nr;
    for (unsigned c = 0; c < 4; ++c) dw[4 * round + c] = outer ? source[c] : inverseMixWord(source[c]);
  }
  schedule.inverseRounds = int32_t(nr);
  return true;
}

void aesEncryptBlock(const AesKeySchedule& schedule, const uint8_t input[16], uint8_t output[16]) {
  const uint32_t* rk = schedule.encryptKeys;
  uint32_t s0 = loadBig32(input) ^ rk[0];
  uint32_t s1 = loadBig32(input + 4) ^ rk[1];
  uint32_t s2 = loadBig32(input + 8) ^ rk[2];
  uint32_t s3 = loadBig32(input + 12) ^ rk[3];
  for (int round = 1; round < schedule.rounds; ++round) {
    rk += 4;
    uint32_t t0 = forwardColumn(s0, s1, s2, s3) ^ rk[0];
    uint32_t t1 = forwardColumn(s1, s2, s3, s0) ^ rk[1];
    uint32_t t2 = forwardColumn(s2, s3, s0, s1) ^ rk[2];
    uint32_t t3 = forwardColumn(s3, s0, s1, s2) ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  storeBig32(output, lastForwardColumn(s0, s1, s2, s3) ^ rk[0]);
  storeBig32(output + 4, lastForwardColumn(s1, s2, s3, s0) ^ rk[1]);
  storeBig32(output + 8, lastForwardColumn(s2, s3, s0, s1) ^ rk[2]);
  storeBig32(output + 12, lastForwardColumn(s3, s0, s1, s2) ^ rk[3]);
}

void aesDecryptBlock(const AesKeySchedule& schedule, const uint8_t input[16], uint8_t output[16]) {
  const uint32_t* rk = schedule.decryptKeys;
  uint32_t s0 = loadBig32(input) ^ rk[0];
  uint32_t s1 = loadBig32(input + 4) ^ rk[1];
  uint32_t s2 = loadBig32(input + 8) ^ rk[2];
  uint32_t s3 = loadBig32(input + 12) ^ rk[3];
  for (int round = 1; round < schedule.inverseRounds; ++round) {
    rk += 4;
    uint32_t t0 = inverseColumn(s0, s3, s2, s1) ^ rk[0];
    uint32_t t1 = inverseColumn(s1, s0, s3, s2) ^ rk[1];
    uint32_t t2 = inverseColumn(s2, s1, s0, s3) ^ rk[2];
    uint32_t t3 = inverseColumn(s3, s2, s1, s0) ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  storeBig32(output, lastInverseColumn(s0, s3, s2, s1) ^ rk[0]);
  storeBig32(output + 4, lastInverseColumn(s1, s0, s3, s2) ^ rk[1]);
  storeBig32(output + 8, lastInverseColumn(s2, s1, s0, s3) ^ rk[2]);
  storeBig32(output + 12, lastInverseColumn(s3, s2, s1, s0) ^ rk[3]);
}

}  // namespace risk
