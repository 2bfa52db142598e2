#pragma once
// Device text files (/proc tables, mount and mapping lists) read line by line through the direct
// system calls, up to a bound, so that a huge or endless file cannot hold a check thread.
#include <cstddef>
#include <string>

#include "common/unique_fd.h"

namespace risk {

class DeviceLineReader {
 public:
  // A file that cannot be opened reads as empty.
  DeviceLineReader(const char* path, size_t maxBytes);

  // The next line without its end ("\n" or "\r\n"); false at the end, on a read error and once
  // `maxBytes` have been read (the line cut by the bound is not returned).
  bool next(std::string& line);

 private:
  bool fill();

  UniqueFd fd_;
  std::string buffer_;
  size_t start_ = 0;
  size_t readBytes_ = 0;
  size_t maxBytes_;
  bool ended_ = false;
};

}  // namespace risk
