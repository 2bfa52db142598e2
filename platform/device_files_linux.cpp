// Linux stand-in: RISK_FS_ROOT, when set, is the directory that stands for "/".
#include "platform/device_files.h"

#include <cstdlib>

namespace risk::platform {

std::string devicePath(const char* path) {
  if (path == nullptr) return "";
  const char* root = std::getenv("RISK_FS_ROOT");
  if (root == nullptr || *root == '\0' || path[0] != '/') return path;
  return std::string(root) + path;
}

}  // namespace risk::platform
