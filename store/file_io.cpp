#include "store/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace risk {
namespace {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { close(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // False when the final close reports an error (data may not have reached the file).
  bool close() {
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
  }

 private:
  int fd_;
};

bool writeAll(int fd, const ByteString& content) {
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

bool syncFile(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

ByteString readFileBounded(const std::string& path, size_t limit) {
  ByteString content;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return content;
  char chunk[1024];
  while (content.size() < limit) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    content.append(chunk, static_cast<size_t>(n));
  }
  return content;
}

bool createDirectoriesAlong(const std::string& base, const std::string& relativePath) {
  for (size_t slash = relativePath.find('/'); slash != std::string::npos;
       slash = relativePath.find('/', slash + 1)) {
    const std::string directory = base + "/" + relativePath.substr(0, slash);
    if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool replaceFileAtomically(const std::string& path, const ByteString& content) {
  std::vector<char> temporaryName(path.begin(), path.end());
  for (const char c : std::string("-XXXXXX")) temporaryName.push_back(c);
  temporaryName.push_back('\0');
  UniqueFd fd(::mkstemp(temporaryName.data()));
  if (!fd.valid()) return false;
  ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
  const bool complete = writeAll(fd.get(), content) && syncFile(fd.get()) && fd.close();
  if (!complete || ::rename(temporaryName.data(), path.c_str()) != 0) {
    ::unlink(temporaryName.data());
    return false;
  }
  return true;
}

}  // namespace risk
