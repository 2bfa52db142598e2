#pragma once
// Small reads of kernel files through the direct system calls: the start of a file, and the
// numeric entries (process or thread ids) of a directory such as /proc or /proc/self/task.
#include <cstddef>

#include "common/unique_fd.h"

namespace risk {

// Reads up to `size` bytes from the start of `path`; the count read, 0 when it cannot be read.
size_t readFileHead(const char* path, char* buffer, size_t size);

// A process's or thread's name from its `comm` file, without the kernel's line end; 0 when unread.
size_t readCommName(const char* path, char* name, size_t size);

// The entries of a directory whose names are decimal numbers, in directory order.
class NumericEntries {
 public:
  explicit NumericEntries(const char* directory);
  NumericEntries(const NumericEntries&) = delete;
  NumericEntries& operator=(const NumericEntries&) = delete;

  // False when the directory could not be opened.
  bool valid() const { return directory_.valid(); }
  // The next id, or -1 at the end of the directory or when it cannot be read further.
  long next();
  // True when the listing stopped on an error rather than at its end.
  bool failed() const { return failed_; }

 private:
  UniqueFd directory_;
  alignas(8) char buffer_[2048];
  long filled_ = 0;
  long offset_ = 0;
  bool failed_ = false;
};

}  // namespace risk
