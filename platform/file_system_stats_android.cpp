#include "platform/file_system_stats.h"

namespace risk::platform {

bool fileSystemStats(const char* path, FileSystemStats& stats) {
  return path != nullptr && statfsFigures(path, stats);
}

}  // namespace risk::platform
