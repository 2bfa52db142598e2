// Linux stand-in: RISK_FS_ROOT, when set, is the directory that stands for "/".
#include "platform/device_files.h"

#include <cstdlib>

namespace risk::platform {

const char* fixtureRoot() {
  const char* root = std::getenv("RISK_FS_ROOT");
  return root != nullptr && *root != '\0' ? root : nullptr;
}

std::string devicePath(const char* path) {
  if (path == nullptr) return "";
  const char* root = fixtureRoot();
  if (root == nullptr || path[0] != '/') return path;
  return std::string(root) + path;
}

}  // namespace risk::platform
