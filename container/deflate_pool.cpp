#include "container/deflate_pool.h"

#include <cstddef>
#include <cstdlib>
#include <mutex>

namespace risk {
namespace {

// Requests rarely overlap; two idle streams cover that and bound what the pool keeps.
constexpr size_t kIdleStreams = 2;

z_stream* newStream() {
  // A zeroed C struct: zlib then uses its default allocator.
  auto* stream = static_cast<z_stream*>(std::calloc(1, sizeof(z_stream)));
  if (stream == nullptr) return nullptr;
  if (deflateInit2(stream, kContainerDeflateLevel, Z_DEFLATED, -kContainerWindowBits,
                   kContainerMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    std::free(stream);
    return nullptr;
  }
  return stream;
}

void endStream(z_stream* stream) {
  deflateEnd(stream);
  std::free(stream);
}

class DeflatePool {
 public:
  z_stream* take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (count_ > 0) return idle_[--count_];
    }
    return newStream();
  }

  // A stream comes back reset, so it packs as a fresh one would.
  void give(z_stream* stream) {
    if (deflateReset(stream) == Z_OK) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (count_ < kIdleStreams) {
        idle_[count_++] = stream;
        return;
      }
    }
    endStream(stream);
  }

 private:
  std::mutex mutex_;
  z_stream* idle_[kIdleStreams] = {};
  size_t count_ = 0;
};

DeflatePool& pool() {
  // Never destroyed: a packing thread may outlive exit.
  static auto* const instance = new DeflatePool();
  return *instance;
}

}  // namespace

LentDeflateStream::LentDeflateStream() : stream_(pool().take()) {}

LentDeflateStream::~LentDeflateStream() {
  if (stream_ != nullptr) pool().give(stream_);
}

}  // namespace risk
