#include "checks/mapped_files.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "common/unique_fd.h"
#include "platform/syscall.h"

namespace risk {
namespace {

constexpr size_t kMaxLine = 8192;  // longer lines (never a real path) are skipped
constexpr char kDeleted[] = " (deleted)";

}  // namespace

std::string mappedPathOf(const std::string& line) {
  // Address, permissions, offset, device and inode hold no '/'; the path starts at the first.
  const size_t start = line.find('/');
  if (start == std::string::npos) return "";
  std::string path = line.substr(start);
  const size_t suffix = sizeof kDeleted - 1;
  if (path.size() > suffix && path.compare(path.size() - suffix, suffix, kDeleted) == 0) path.resize(path.size() - suffix);
  return path;
}

void forEachMappedFile(const std::function<bool(const std::string& path)>& visit) {
  UniqueFd fd(sys::open("/proc/self/maps", O_RDONLY | O_CLOEXEC), &sys::close);
  if (!fd) return;
  std::string pending;
  std::string previous;
  bool skipping = false;  // inside an over-long line
  char buffer[8192];
  for (;;) {
    const ssize_t count = sys::read(fd.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    const char* cursor = buffer;
    const char* const end = buffer + count;
    while (cursor < end) {
      const char* newline = static_cast<const char*>(std::memchr(cursor, '\n', static_cast<size_t>(end - cursor)));
      const size_t length = static_cast<size_t>((newline != nullptr ? newline : end) - cursor);
      if (!skipping && pending.size() + length > kMaxLine) {
        skipping = true;
        pending.clear();
      }
      if (!skipping) pending.append(cursor, length);
      if (newline == nullptr) break;
      cursor = newline + 1;
      std::string path = skipping ? "" : mappedPathOf(pending);
      pending.clear();
      skipping = false;
      if (path.empty() || path == previous) continue;
      if (!visit(path)) return;
      previous = std::move(path);
    }
  }
}

}  // namespace risk
