// Linux stand-in: under a fixture root (RISK_FS_ROOT) the figures of a mount point come from
// the file ".statfs" in that directory ("block-size blocks free-blocks"); without that file
// the query fails. Without a root the real statfs answers.
#include "platform/file_system_stats.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/device_files.h"

namespace risk::platform {
namespace {

bool fixtureStats(const std::string& directory, FileSystemStats& stats) {
  FILE* file = std::fopen((directory + "/.statfs").c_str(), "r");
  if (file == nullptr) return false;
  const bool parsed = std::fscanf(file, "%" SCNu64 " %" SCNu64 " %" SCNu64, &stats.blockSize,
                                  &stats.blocks, &stats.freeBlocks) == 3;
  std::fclose(file);
  return parsed;
}

}  // namespace

bool fileSystemStats(const char* path, FileSystemStats& stats) {
  if (path == nullptr) return false;
  const char* root = std::getenv("RISK_FS_ROOT");
  if (root != nullptr && *root != '\0') return fixtureStats(devicePath(path), stats);
  return statfsFigures(path, stats);
}

}  // namespace risk::platform
