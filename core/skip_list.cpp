/*
 * The setting text is decoded and deciphered as a whole, then cut at the bars into a set, which
 * drops duplicates.
 */
#include "core/skip_list.h"

#include <cstdint>
#include <cstring>

#include "crypto/aes.h"
#include "crypto/encoding.h"

#ifndef RISK_SKIP_LIST_KEY
#error "RISK_SKIP_LIST_KEY comes from cmake/Settings.cmake"
#endif

namespace risk {

std::set<std::string> decodeSkipList(const std::string& value) {
  std::set<std::string> names;
  if (value.empty()) return names;
  static const char kKey[] = RISK_SKIP_LIST_KEY;
  static_assert(sizeof kKey - 1 == 32, "the skip-list key is a 256-bit AES key");
  const ByteString plain = AES_ECB_Decrypt_pkcs7unpadding(reinterpret_cast<const uint8_t*>(kKey),
                                                          sizeof kKey - 1, base64Decode(value));
  size_t start = 0;
  // "a||b" gives [0,1), the empty [2,2) and [3,4); the last piece sets bar to 4, so start becomes
  // 5 and the loop ends.
  while (start <= plain.size()) {
    size_t bar = plain.find('|', start);
    if (bar == std::string::npos) bar = plain.size();
    if (bar > start) names.insert(plain.substr(start, bar - start));
    start = bar + 1;
  }
  return names;
}

}  // namespace risk
