#pragma once
// Raw deflate streams of the container's parameters, lent from a small process-wide pool: the
// deflate state (some 260 KB) is made once instead of per archive, on whichever thread packs.
#include <zlib.h>

namespace risk {

constexpr int kContainerDeflateLevel = 5;
constexpr int kContainerWindowBits = 15;  // raw deflate: no zlib header or trailer
constexpr int kContainerMemoryLevel = 8;

class LentDeflateStream {
 public:
  LentDeflateStream();   // stream() is null when no stream could be made
  ~LentDeflateStream();  // resets the stream for the pool, or ends it when the pool is full
  LentDeflateStream(const LentDeflateStream&) = delete;
  LentDeflateStream& operator=(const LentDeflateStream&) = delete;

  z_stream* stream() const { return stream_; }

 private:
  z_stream* stream_;
};

}  // namespace risk
