/*
 * Offers the MD5, SHA-1 and SM3 routines as one-shot functions over byte strings. Each call keeps
 * its working data on its own stack, so calls share no state, and the hexadecimal forms pass the
 * raw digest through hexEncode.
 */
#include "crypto/digest.h"

#include <cstdint>

#include "crypto/encoding.h"
#include "crypto/md5.h"
#include "crypto/sha1.h"
#include "crypto/sm3.h"

namespace risk {
namespace {

const uint8_t* bytesOf(const ByteString& data) {
  return reinterpret_cast<const uint8_t*>(data.data());
}

}  // namespace

ByteString md5Raw(const ByteString& data) {
  Md5Context context;
  md5Init(context);
  md5Feed(context, bytesOf(data), data.size());
  uint8_t digest[kMd5DigestSize];
  md5Final(context, digest);
  // The explicit size is needed: a digest may contain zero bytes, which would end a string built
  // from the pointer alone.
  return ByteString(reinterpret_cast<const char*>(digest), sizeof digest);
}

ByteString md5Hex(const ByteString& data) { return hexEncode(md5Raw(data)); }

ByteString sha1Hex(const ByteString& data) {
  Sha1Context context;
  sha1Init(context);
  sha1Update(context, bytesOf(data), data.size());
  uint8_t digest[kSha1DigestSize];
  sha1Final(context, digest);
  return hexEncode(ByteString(reinterpret_cast<const char*>(digest), sizeof digest));
}

ByteString sm3Raw(const ByteString& data) {
  uint8_t digest[kSm3DigestSize];
  sm3(bytesOf(data), data.size(), digest);
  return ByteString(reinterpret_cast<const char*>(digest), sizeof digest);
}

ByteString sm3Hex(const ByteString& data) { return hexEncode(sm3Raw(data)); }

}  // namespace risk
