// Unpacking faces deciphered replies from the network.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "container/container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const risk::ByteString archive(reinterpret_cast<const char*>(data), size);
  const risk::ByteString content = risk::unpackContainer(archive);
  if (content.size() > risk::kMaxContainerEntrySize) std::abort();
  // Whatever came out whole must go back in and out again unchanged.
  if (!content.empty() && risk::unpackContainer(risk::packContainer(content)) != content) {
    std::abort();
  }
  return 0;
}
