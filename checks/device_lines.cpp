/*
 * Reads a file in chunks and hands it out line by line. next() searches the buffer from start_ and
 * calls fill() when no full line is left; after the end or an error, ended_ stops further reads.
 */
#include "checks/device_lines.h"

#include <fcntl.h>

#include "platform/syscall.h"

namespace risk {

DeviceLineReader::DeviceLineReader(const char* path, size_t maxBytes)
    : fd_(sys::open(path, O_RDONLY | O_CLOEXEC), &sys::close), maxBytes_(maxBytes) {
  ended_ = !fd_;
}

bool DeviceLineReader::fill() {
  if (ended_) return false;
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  char chunk[4096];
  const ssize_t count = sys::read(fd_.get(), chunk, sizeof chunk);
  // A chunk that would pass the bound is dropped whole, with the complete lines in it.
  if (count <= 0 || readBytes_ + static_cast<size_t>(count) > maxBytes_) {
    ended_ = true;
    fd_.close();
    // A last line without its end counts at the end of the file, not at an error or the bound.
    if (count != 0 || buffer_.empty()) return false;
    // The added newline lets next() find this last line.
    buffer_ += '\n';
    return true;
  }
  readBytes_ += static_cast<size_t>(count);
  buffer_.append(chunk, static_cast<size_t>(count));
  return true;
}

bool DeviceLineReader::next(std::string& line) {
  for (;;) {
    const size_t end = buffer_.find('\n', start_);
    if (end != std::string::npos) {
      line.assign(buffer_, start_, end - start_);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      start_ = end + 1;
      return true;
    }
    if (!fill()) return false;
  }
}

}  // namespace risk
