#include "store/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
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

constexpr char kTemporarySuffix[] = "-XXXXXX";
constexpr size_t kTemporaryLetters = sizeof kTemporarySuffix - 2;
// Far longer than any write takes, so another process's temporary file in use is left alone.
constexpr int64_t kStaleTemporaryAgeSeconds = 60;

class DirectoryHandle {
 public:
  explicit DirectoryHandle(const std::string& path) : directory_(::opendir(path.c_str())) {}
  ~DirectoryHandle() {
    if (directory_ != nullptr) ::closedir(directory_);
  }
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  DIR* get() const { return directory_; }

 private:
  DIR* directory_;
};

bool isTemporaryNameOf(const std::string& name, const std::string& fileName) {
  if (name.size() != fileName.size() + 1 + kTemporaryLetters) return false;
  if (name.compare(0, fileName.size(), fileName) != 0 || name[fileName.size()] != '-') return false;
  for (size_t i = fileName.size() + 1; i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// True the first time a path is seen in this process.
bool firstReplacementOf(const std::string& path) {
  static std::mutex* const lock = new std::mutex;  // never destroyed: writers may run at exit
  static std::set<std::string>* const seen = new std::set<std::string>;
  std::lock_guard<std::mutex> guard(*lock);
  return seen->insert(path).second;
}

// Removes the temporary files of `path` ("<path>-" and six letters or digits) last modified
// `minimumAgeSeconds` or more ago: a writer killed before its rename leaves one behind.
void removeStaleTemporaryFiles(const std::string& path, int64_t minimumAgeSeconds) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  DirectoryHandle handle(directory);
  if (handle.get() == nullptr) return;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  while (const dirent* entry = ::readdir(handle.get())) {
    const std::string name = entry->d_name;
    if (!isTemporaryNameOf(name, fileName)) continue;
    const std::string candidate = directory + name;
    struct stat status {};
    if (::lstat(candidate.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if (now - static_cast<int64_t>(status.st_mtime) >= minimumAgeSeconds) ::unlink(candidate.c_str());
  }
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
  if (firstReplacementOf(path)) removeStaleTemporaryFiles(path, kStaleTemporaryAgeSeconds);
  std::vector<char> temporaryName(path.begin(), path.end());
  for (const char c : std::string(kTemporarySuffix)) temporaryName.push_back(c);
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
