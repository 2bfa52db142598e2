#include "platform/library_locations.h"

namespace risk::platform {
namespace {

// No empty, "." or ".." component: such a path can climb out of the directory it names.
bool plainAbsolute(std::string_view path) {
  if (path.size() < 2 || path[0] != '/') return false;
  for (size_t start = 1; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (component == "." || component == "..") return false;
    if (component.empty() && end != path.size()) return false;
    start = end + 1;
  }
  return true;
}

std::string_view directoryOf(std::string_view file) {
  const size_t slash = file.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : file.substr(0, slash);
}

}  // namespace

bool liesBelow(std::string_view path, std::string_view directory) {
  while (!directory.empty() && directory.back() == '/') directory.remove_suffix(1);
  if (directory.empty() || !plainAbsolute(directory) || !plainAbsolute(path)) return false;
  return path.size() > directory.size() + 1 && path.substr(0, directory.size()) == directory &&
         path[directory.size()] == '/';
}

bool inApplicationDirectories(std::string_view path, std::string_view packagePath,
                              std::string_view dataDirectory) {
  return liesBelow(path, directoryOf(packagePath)) || liesBelow(path, dataDirectory);
}

}  // namespace risk::platform
