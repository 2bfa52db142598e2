#pragma once
// File functions through which minizip reads and writes an archive held in memory.
#include <cstdint>

#include <minizip/ioapi.h>

namespace risk {

struct MemoryFile {
  uint8_t* base = nullptr;  // the block; the caller of the zip operation frees a grown one
  uint64_t size = 0;        // bytes in the block
  uint64_t limit = 0;       // valid bytes: furthest point written, or size when reading
  uint64_t position = 0;    // current offset
  uint32_t grow = 0;        // writing into a block that the functions allocate and enlarge
};

// Block size of a new archive and the smallest step by which it grows.
constexpr uint64_t kMemoryFileStep = 65536;

// Binds a set of file functions to `file`; it must outlive every use of `functions`.
void bindMemoryFile(zlib_filefunc64_def& functions, MemoryFile& file);

}  // namespace risk
