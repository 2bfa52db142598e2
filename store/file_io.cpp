#include "store/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>

#include "common/unique_fd.h"

namespace risk {
namespace {

std::atomic<FileStepObserver*> stepObserver{nullptr};

// False when a test's power loss stops the change.
bool allowed(FileStep::Kind kind, const std::string& path, const std::string* newPath = nullptr,
             const ByteString* content = nullptr) {
  FileStepObserver* observer = stepObserver.load(std::memory_order_acquire);
  return observer == nullptr || observer->beforeStep(FileStep{kind, path, newPath, content});
}

// Each change is shown to the observer in the function that makes it, so that removing a
// change from the layer also removes it from what a power-loss test sees.
bool writeAll(int fd, const std::string& path, const ByteString& content) {
  if (!allowed(FileStep::kWrite, path, nullptr, &content)) return false;
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

bool syncFile(int fd, const std::string& path, FileStep::Kind kind = FileStep::kSync) {
  if (!allowed(kind, path)) return false;
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

constexpr size_t kTemporaryLetters = 6;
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

// Six letters or digits, different for every call in every process.
std::string temporaryLetters() {
  static std::atomic<uint64_t> calls{0};
  uint64_t mixed = (static_cast<uint64_t>(::getpid()) << 40) ^ (calls.fetch_add(1) << 20) ^
                   static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // splitmix64 finaliser: neighbouring inputs give unrelated names.
  mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9ull;
  mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebull;
  mixed ^= mixed >> 31;
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string letters;
  for (size_t i = 0; i < kTemporaryLetters; ++i) {
    letters += kAlphabet[mixed % (sizeof kAlphabet - 1)];
    mixed /= sizeof kAlphabet - 1;
  }
  return letters;
}

// A new file "<path>-" and six letters or digits, open for writing (mode 0600), as mkstemp
// makes one. Made with open() itself: the thread sanitizer does not see mkstemp's inner open and
// took the reused descriptor for a race.
int createTemporaryFile(const std::string& path, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = path + "-" + temporaryLetters();
    if (!allowed(FileStep::kCreate, name)) return -1;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool renameFile(const std::string& from, const std::string& to) {
  return allowed(FileStep::kRename, from, &to) && ::rename(from.c_str(), to.c_str()) == 0;
}

void removeFile(const std::string& path) {
  if (allowed(FileStep::kRemove, path)) ::unlink(path.c_str());
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// Makes a rename in `directory` survive a power loss.
bool syncDirectory(const std::string& directory) {
  UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.valid() && syncFile(fd.get(), directory, FileStep::kSyncDirectory);
}

// Removes the temporary files of `path` ("<path>-" and six letters or digits) last modified
// `minimumAgeSeconds` or more ago: a writer killed before its rename leaves one behind.
void removeStaleTemporaryFiles(const std::string& path, int64_t minimumAgeSeconds) {
  const std::string directory = directoryOf(path);
  const size_t slash = path.rfind('/');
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
    if (now - static_cast<int64_t>(status.st_mtime) < minimumAgeSeconds) continue;
    removeFile(candidate);
  }
}

}  // namespace

ByteString readFileBounded(const std::string& path, size_t limit) {
  ByteString content;
  // Without O_NONBLOCK, opening a FIFO waits for a writer, with the store's lock held.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return content;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return content;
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
  std::string temporaryName;
  UniqueFd fd(createTemporaryFile(path, temporaryName));
  if (!fd.valid()) return false;
  const bool complete = writeAll(fd.get(), temporaryName, content) &&
                        syncFile(fd.get(), temporaryName) && fd.close();
  if (!complete || !renameFile(temporaryName, path)) {
    removeFile(temporaryName);
    return false;
  }
  return syncDirectory(directoryOf(path));
}

void observeFileStepsForTesting(FileStepObserver* observer) {
  stepObserver.store(observer, std::memory_order_release);
}

}  // namespace risk
