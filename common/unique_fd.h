#pragma once
// The one owner of a file descriptor: closes it at the end of its scope. Code that must not be
// seen by replaced C library functions gives its own close call (the direct system calls) for
// descriptors it opened the same way; one made through the C library is closed through it, or
// ThreadSanitizer takes its number for still open.
#include <unistd.h>

#include <utility>

namespace risk {

class UniqueFd {
 public:
  using CloseFunction = int (*)(int);

  UniqueFd() = default;
  explicit UniqueFd(int fd, CloseFunction closeFunction = &::close) : fd_(fd), close_(closeFunction) {}
  ~UniqueFd() { close(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()), close_(other.close_) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      close();
      close_ = other.close_;
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // False when the close reports an error (written data may not have reached the file).
  bool close() {
    if (fd_ < 0) return true;
    const int result = close_(std::exchange(fd_, -1));
    return result == 0;
  }

 private:
  int fd_ = -1;
  CloseFunction close_ = &::close;
};

}  // namespace risk
