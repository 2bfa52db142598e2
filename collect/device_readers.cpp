#include "collect/device_readers.h"

#include <cstdio>

#include "platform/device_files.h"

namespace risk {

std::string readFirstLine(const char* path) {
  FILE* file = std::fopen(platform::devicePath(path).c_str(), "rb");
  if (file == nullptr) return "";
  char line[1024];
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  if (!read) return "";
  std::string text(line);
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) <= 32) return "";
  return text;
}

}  // namespace risk
