#pragma once
// Readers of the device's files shared by the collectors.
#include <cstdio>
#include <string>

namespace risk {

// A stdio file closed with its scope; null when it did not open.
class OpenFile {
 public:
  OpenFile(const std::string& path, const char* mode) : file_(std::fopen(path.c_str(), mode)) {}
  ~OpenFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  FILE* get() const { return file_; }

 private:
  FILE* file_;
};

// The first line of the file (at most 1023 characters, its newline kept), or "" when the file
// cannot be opened or is empty. A lone character at or below ' ' also counts as "".
std::string readFirstLine(const char* path);

}  // namespace risk
