// Response reading faces whatever the network and the container hand it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "wire/envelope.h"

// Feeds arbitrary bytes to the reader and holds its result to the contract callers rely on. An
// abort is what the fuzzer reports as a crash, and it works in builds where assert is compiled
// out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const risk::ByteString bytes(reinterpret_cast<const char*>(data), size);
  const risk::TokenResponse response = risk::readTokenResponse(bytes);
  const bool known = response.code == 0 || response.code == risk::kResponseNotAMessage ||
                     response.code == risk::kResponseRejected || response.code == risk::kTokenEmpty ||
                     response.code == risk::kResponseStatus10006;
  if (!known) std::abort();
  // A failure must carry no leftover text.
  if (response.code != 0 && (!response.token.empty() || !response.installationId.empty())) {
    std::abort();
  }
  if (response.code == 0 && response.token.empty()) {
    std::abort();
  }
  return 0;
}
