#include "platform/file_system_stats.h"

#include <sys/vfs.h>

namespace risk::platform {

bool statfsFigures(const char* path, FileSystemStats& stats) {
  struct statfs result {};
  if (::statfs(path, &result) != 0) return false;
  stats.blockSize = static_cast<uint64_t>(result.f_bsize);
  stats.blocks = static_cast<uint64_t>(result.f_blocks);
  stats.freeBlocks = static_cast<uint64_t>(result.f_bfree);
  return true;
}

}  // namespace risk::platform
