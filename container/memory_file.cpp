#include "container/memory_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace risk {
namespace {

MemoryFile& asFile(voidpf stream) { return *static_cast<MemoryFile*>(stream); }

voidpf ZCALLBACK openFile(voidpf opaque, const void* /*name*/, int mode) {
  MemoryFile& file = asFile(opaque);
  if ((mode & ZLIB_FILEFUNC_MODE_CREATE) != 0) {
    if (file.grow != 0) {
      auto* block = static_cast<uint8_t*>(std::calloc(kMemoryFileStep, 1));
      if (block == nullptr) return nullptr;
      std::free(file.base);
      file.base = block;
      file.size = kMemoryFileStep;
    }
    file.limit = 0;
  } else {
    file.limit = file.size;
  }
  file.position = 0;
  return opaque;
}

uLong ZCALLBACK readFile(voidpf /*opaque*/, voidpf stream, void* buffer, uLong n) {
  MemoryFile& file = asFile(stream);
  const uint64_t count = std::min<uint64_t>(n, file.size - file.position);
  if (count == 0) return 0;
  std::memcpy(buffer, file.base + file.position, count);
  file.position += count;
  return count;
}

// Replaces the block with a zero-filled one large enough for `n` more bytes at position.
bool growFor(MemoryFile& file, uint64_t n) {
  const uint64_t newSize = file.size + std::max(n, kMemoryFileStep);
  if (newSize < file.size) return false;
  auto* block = static_cast<uint8_t*>(std::calloc(newSize, 1));
  if (block == nullptr) return false;
  if (file.size > 0) std::memcpy(block, file.base, file.size);
  std::free(file.base);
  file.base = block;
  file.size = newSize;
  return true;
}

uLong ZCALLBACK writeFile(voidpf /*opaque*/, voidpf stream, const void* buffer, uLong n) {
  MemoryFile& file = asFile(stream);
  uint64_t count = n;
  if (count > file.size - file.position) {
    if (file.grow != 0) {
      if (!growFor(file, count)) return 0;
    } else {
      count = file.size - file.position;
    }
  }
  if (count == 0) return 0;
  std::memcpy(file.base + file.position, buffer, count);
  file.position += count;
  file.limit = std::max(file.limit, file.position);
  return count;
}

ZPOS64_T ZCALLBACK tellFile(voidpf /*opaque*/, voidpf stream) { return asFile(stream).position; }

// Unsigned arithmetic: minizip passes a backward step as a wrapped offset.
long ZCALLBACK seekFile(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
  MemoryFile& file = asFile(stream);
  uint64_t target = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: target = offset; break;
    case ZLIB_FILEFUNC_SEEK_CUR: target = file.position + offset; break;
    case ZLIB_FILEFUNC_SEEK_END: target = file.limit + offset; break;
    default: return -1;
  }
  if (target > file.size) return 1;
  file.position = target;
  return 0;
}

int ZCALLBACK closeFile(voidpf /*opaque*/, voidpf /*stream*/) { return 0; }
int ZCALLBACK errorFile(voidpf /*opaque*/, voidpf /*stream*/) { return 0; }

}  // namespace

void bindMemoryFile(zlib_filefunc64_def& functions, MemoryFile& file) {
  functions.zopen64_file = openFile;
  functions.zread_file = readFile;
  functions.zwrite_file = writeFile;
  functions.ztell64_file = tellFile;
  functions.zseek64_file = seekFile;
  functions.zclose_file = closeFile;
  functions.zerror_file = errorFile;
  functions.opaque = &file;
}

}  // namespace risk
