/*
 * Shuffles a 256-byte table by the key, then XORs each data byte with one drawn from the table,
 * which is rebuilt on every call.
 */
#include "store/rc4.h"

#include <cstdint>
#include <utility>

namespace risk {

ByteString rc4Crypt(const ByteString& data, const ByteString& keyText) {
  if (data.empty() || keyText.empty()) return {};
  uint8_t state[256];
  for (int i = 0; i < 256; ++i) state[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (size_t i = 0; i < 256; ++i) {
    // The key repeats and j wraps at 256; with the key "Key", round 0 gives j = 0 + 0 + 75.
    j = static_cast<uint8_t>(j + state[i] + static_cast<uint8_t>(keyText[i % keyText.size()]));
    std::swap(state[i], state[j]);
  }
  ByteString out(data.size(), '\0');
  uint8_t x = 0;
  uint8_t y = 0;
  for (size_t n = 0; n < data.size(); ++n) {
    x = static_cast<uint8_t>(x + 1);
    y = static_cast<uint8_t>(y + state[x]);
    std::swap(state[x], state[y]);
    const uint8_t keystream = state[static_cast<uint8_t>(state[x] + state[y])];
    out[n] = static_cast<char>(static_cast<uint8_t>(data[n]) ^ keystream);
  }
  return out;
}

}  // namespace risk
