// hexDecode on arbitrary text: half the length exactly, or empty; re-encoding round-trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "crypto/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const risk::ByteString text(reinterpret_cast<const char*>(data), size);
  const risk::ByteString bytes = risk::hexDecode(text);
  if (bytes.empty()) return 0;
  if (bytes.size() * 2 != size) std::abort();
  if (risk::hexDecode(risk::hexEncode(bytes)) != bytes) std::abort();
  return 0;
}
