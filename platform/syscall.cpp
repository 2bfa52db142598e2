// Calls in their *at forms where the kernel offers them, so the same numbers exist on x86-64
// and arm64 (arm64 has no open, stat, readlink or access).
#include "platform/syscall.h"

#include <fcntl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <string>

#include "platform/device_files.h"

namespace risk::sys {
namespace {

long call(long number, long a0 = 0, long a1 = 0, long a2 = 0, long a3 = 0, long a4 = 0, long a5 = 0) {
  const long result = rawSyscall(number, a0, a1, a2, a3, a4, a5);
  if (result < 0 && result > -4096) {
    errno = static_cast<int>(-result);
    return -1;
  }
  return result;
}

long pointer(const void* p) { return reinterpret_cast<long>(p); }

// The path a call uses: for an absolute path, the fixture's copy when the fixture holds one;
// else the path itself.
class MappedPath {
 public:
  explicit MappedPath(const char* path) : path_(path) {
    const char* root = platform::fixtureRoot();
    if (root == nullptr || path == nullptr || path[0] != '/') return;
    std::string candidate = std::string(root) + path;
    struct stat status {};
    const long found = rawSyscall(SYS_newfstatat, AT_FDCWD, pointer(candidate.c_str()), pointer(&status),
                                  AT_SYMLINK_NOFOLLOW, 0, 0);
    if (found != 0) return;
    storage_ = std::move(candidate);
    path_ = storage_.c_str();
  }
  long get() const { return pointer(path_); }
  const char* text() const { return path_; }

 private:
  const char* path_;
  std::string storage_;
};

}  // namespace

std::string pathUsed(const char* path) { return path == nullptr ? std::string() : MappedPath(path).text(); }

int openat(int directory, const char* path, int flags, mode_t mode) {
  return static_cast<int>(call(SYS_openat, directory, MappedPath(path).get(), flags, mode));
}

int open(const char* path, int flags, mode_t mode) { return openat(AT_FDCWD, path, flags, mode); }

ssize_t read(int fd, void* buffer, size_t count) {
  return call(SYS_read, fd, pointer(buffer), static_cast<long>(count));
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  return call(SYS_pread64, fd, pointer(buffer), static_cast<long>(count), static_cast<long>(offset));
}

ssize_t write(int fd, const void* buffer, size_t count) {
  return call(SYS_write, fd, pointer(buffer), static_cast<long>(count));
}

off_t lseek(int fd, off_t offset, int whence) {
  return call(SYS_lseek, fd, static_cast<long>(offset), whence);
}

int close(int fd) { return static_cast<int>(call(SYS_close, fd)); }

int fcntl(int fd, int command, long argument) { return static_cast<int>(call(SYS_fcntl, fd, command, argument)); }

int stat(const char* path, struct stat* result) {
  return static_cast<int>(call(SYS_newfstatat, AT_FDCWD, MappedPath(path).get(), pointer(result), 0));
}

int lstat(const char* path, struct stat* result) {
  return static_cast<int>(
      call(SYS_newfstatat, AT_FDCWD, MappedPath(path).get(), pointer(result), AT_SYMLINK_NOFOLLOW));
}

int fstat(int fd, struct stat* result) { return static_cast<int>(call(SYS_fstat, fd, pointer(result))); }

ssize_t readlink(const char* path, char* buffer, size_t size) {
  return call(SYS_readlinkat, AT_FDCWD, MappedPath(path).get(), pointer(buffer), static_cast<long>(size));
}

int access(const char* path, int mode) {
  return static_cast<int>(call(SYS_faccessat, AT_FDCWD, MappedPath(path).get(), mode));
}

int uname(struct utsname* result) { return static_cast<int>(call(SYS_uname, pointer(result))); }

long getdents64(int fd, void* buffer, size_t size) {
  return call(SYS_getdents64, fd, pointer(buffer), static_cast<long>(size));
}

long ptrace(long request, pid_t pid, void* address, void* data) {
  return call(SYS_ptrace, request, pid, pointer(address), pointer(data));
}

pid_t getpid() { return static_cast<pid_t>(call(SYS_getpid)); }

pid_t gettid() { return static_cast<pid_t>(call(SYS_gettid)); }

}  // namespace risk::sys
