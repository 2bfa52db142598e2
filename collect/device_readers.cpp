/*
 * Reads through a fixed buffer, after platform::devicePath has mapped the path.
 */
#include "collect/device_readers.h"

#include "platform/device_files.h"

namespace risk {

std::string readFirstLine(const char* path) {
  OpenFile file(platform::devicePath(path), "rb");
  if (file.get() == nullptr) return "";
  char line[1024];
  if (std::fgets(line, sizeof line, file.get()) == nullptr) return "";
  std::string text(line);
  // A lone "\n" becomes "", while "0-7\n" keeps its newline.
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) <= 32) return "";
  return text;
}

}  // namespace risk
