#pragma once
// Size figures of the file system holding a path (statfs).
#include <cstdint>

namespace risk::platform {

struct FileSystemStats {
  uint64_t blockSize = 0;
  uint64_t blocks = 0;
  uint64_t freeBlocks = 0;  // f_bfree, not the unprivileged f_bavail
};

// False when the path's file system cannot be queried.
bool fileSystemStats(const char* path, FileSystemStats& stats);

// The system's own statfs figures of the path, whatever stand-in is in use.
bool statfsFigures(const char* path, FileSystemStats& stats);

}  // namespace risk::platform
