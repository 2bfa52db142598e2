#include "checks/package_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "checks/check_steps.h"
#include "common/unique_fd.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "hostapi/runtime_context.h"
#include "platform/syscall.h"

namespace risk {
namespace {

constexpr unsigned char kZipLocalHeader[] = {'P', 'K', 3, 4};
constexpr size_t kHeaderSize = sizeof kZipLocalHeader;

// Reads up to `size` bytes from the start; -1 when the file cannot be read.
ssize_t readFirstBytes(int fd, unsigned char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t count = sys::read(fd, buffer + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return -1;
    if (count == 0) break;
    done += static_cast<size_t>(count);
  }
  return static_cast<ssize_t>(done);
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The kernel's rule for unlinking an entry, for this process's credentials: write and search
// permission on the directory and, when the directory is sticky, ownership of the file or the
// directory (root is exempt).
bool couldUnlink(const std::string& path) {
  struct stat file {};
  if (sys::lstat(path.c_str(), &file) != 0) return false;
  const std::string directory = directoryOf(path);
  struct stat parent {};
  if (sys::stat(directory.c_str(), &parent) != 0) return false;
  if (sys::access(directory.c_str(), W_OK | X_OK) != 0) return false;
  if ((parent.st_mode & S_ISVTX) == 0) return true;
  const uid_t user = ::geteuid();
  return user == 0 || user == file.st_uid || user == parent.st_uid;
}

}  // namespace

void checkPackageHeaderOf(const std::string& packagePath) {
  if (packagePath.empty()) return;
  UniqueFd fd(sys::open(packagePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY), &sys::close);
  if (!fd) return;
  struct stat status {};
  if (sys::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  unsigned char header[kHeaderSize] = {};
  const ssize_t count = readFirstBytes(fd.get(), header, kHeaderSize);
  if (count < 0) return;
  if (count == static_cast<ssize_t>(kHeaderSize) && std::memcmp(header, kZipLocalHeader, kHeaderSize) == 0) return;
  if (count == 0) {
    reportEventf(EVENT_PACKAGE, 0, "package file %s is empty, not a zip archive", packagePath.c_str());
    return;
  }
  char hex[2 * kHeaderSize + 1] = {};
  for (ssize_t i = 0; i < count; ++i) {
    static const char kDigits[] = "0123456789abcdef";
    hex[2 * i] = kDigits[header[i] >> 4];
    hex[2 * i + 1] = kDigits[header[i] & 0xf];
  }
  reportEventf(EVENT_PACKAGE, 0, "package file %s starts with %s, not a zip header", packagePath.c_str(), hex);
}

void checkPackageRemovabilityOf(const std::string& packagePath) {
  if (packagePath.empty() || !couldUnlink(packagePath)) return;
  reportEventf(EVENT_CONTAINER, 9, "package file %s can be deleted by this process", packagePath.c_str());
}

void checkPackageHeader() { checkPackageHeaderOf(runtimeContext().packagePath); }

void checkPackageRemovability() { checkPackageRemovabilityOf(runtimeContext().packagePath); }

}  // namespace risk
