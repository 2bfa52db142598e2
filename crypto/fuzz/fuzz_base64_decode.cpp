// base64Decode on arbitrary text: never crashes, never yields more than 3/4 of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "crypto/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const risk::ByteString text(reinterpret_cast<const char*>(data), size);
  const risk::ByteString bytes = risk::base64Decode(text);
  if (bytes.size() > size / 4 * 3) std::abort();
  // Whatever decodes cleanly must survive a round trip through the encoder.
  if (!bytes.empty() && risk::base64Decode(risk::base64Encode(bytes)) != bytes) std::abort();
  return 0;
}
