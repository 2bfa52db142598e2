#include "checks/mapped_files.h"

#include "checks/mapping_list.h"

namespace risk {
namespace {

constexpr std::string_view kDeleted = " (deleted)";

}  // namespace

std::string mappedPathOf(std::string_view line) {
  // Address, permissions, offset, device and inode hold no '/'; the path starts at the first.
  const size_t start = line.find('/');
  if (start == std::string_view::npos) return "";
  std::string_view path = line.substr(start);
  if (path.size() > kDeleted.size() && path.substr(path.size() - kDeleted.size()) == kDeleted) {
    path.remove_suffix(kDeleted.size());
  }
  return std::string(path);
}

void forEachMappedFile(const std::function<bool(const std::string& path)>& visit) {
  std::string previous;
  firstPassMappings()->forEachLine([&](std::string_view line) {
    std::string path = mappedPathOf(line);
    if (path.empty() || path == previous) return true;
    if (!visit(path)) return false;
    previous = std::move(path);
    return true;
  });
}

}  // namespace risk
