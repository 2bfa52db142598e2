#include "platform/library_locations.h"

#include <fcntl.h>
#include <fnmatch.h>

#include <cerrno>
#include <cstdio>

#include "common/unique_fd.h"
#include "platform/syscall.h"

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

// The file part of "ARCHIVE!/ENTRY" (a library the loader maps from inside a package file).
std::string_view fileOf(std::string_view path) {
  const size_t bang = path.find('!');
  return bang == std::string_view::npos ? path : path.substr(0, bang);
}

std::string_view trimmed(std::string_view directory) {
  while (!directory.empty() && directory.back() == '/') directory.remove_suffix(1);
  return directory;
}

}  // namespace

bool liesBelow(std::string_view path, std::string_view directory) {
  directory = trimmed(directory);
  if (directory.empty() || !plainAbsolute(directory) || !plainAbsolute(path)) return false;
  return path.size() > directory.size() + 1 && path.substr(0, directory.size()) == directory &&
         path[directory.size()] == '/';
}

bool liesBelowPattern(std::string_view path, std::string_view pattern) {
  pattern = trimmed(pattern);
  if (pattern.empty() || !plainAbsolute(path)) return false;
  // As many leading components of the path as the pattern has, and something below them.
  size_t end = 0;
  for (size_t slash = 0; (slash = pattern.find('/', slash)) != std::string_view::npos; ++slash) {
    end = path.find('/', end + 1);
    if (end == std::string_view::npos) return false;
  }
  if (end + 1 >= path.size()) return false;
  const std::string head(path.substr(0, end));
  return ::fnmatch(std::string(pattern).c_str(), head.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0;
}

std::string realFilePath(std::string_view path, bool& missing) {
  missing = false;
  const std::string file(fileOf(path));
  if (!plainAbsolute(file)) return "";
  // The kernel's own name for the file once opened: one answer, no walk over the components.
  UniqueFd fd(sys::open(file.c_str(), O_PATH | O_CLOEXEC), &sys::close);
  if (!fd) {
    missing = errno == ENOENT || errno == ENOTDIR;
    return "";
  }
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd.get());
  std::string real(4096, '\0');
  const ssize_t length = sys::readlink(link, real.data(), real.size());
  if (length <= 0 || static_cast<size_t>(length) >= real.size()) return "";
  real.resize(static_cast<size_t>(length));
  return plainAbsolute(real) ? real : "";
}

ApplicationDirectories::ApplicationDirectories(std::string_view packagePath, std::string_view dataDirectory) {
  add(directoryOf(packagePath));
  add(dataDirectory);
}

void ApplicationDirectories::add(std::string_view directory) {
  directory = trimmed(directory);
  if (directory.empty() || !plainAbsolute(directory) || directory.find('/', 1) == std::string_view::npos) return;
  directories_.emplace_back(directory);
  bool missing = false;
  std::string real = realFilePath(directory, missing);
  // A real path at the top of the tree would make every path the application's.
  if (!real.empty() && real != directories_.back() && real.find('/', 1) != std::string::npos) {
    directories_.push_back(std::move(real));
  }
}

bool ApplicationDirectories::contain(std::string_view path) const {
  for (const std::string& directory : directories_) {
    if (liesBelow(path, directory)) return true;
  }
  return false;
}

bool isInstalledCode(std::string_view path, const ApplicationDirectories& own) {
  bool missing = false;
  const std::string real = realFilePath(path, missing);
  if (missing) return false;
  const std::string_view judged = real.empty() ? fileOf(path) : std::string_view(real);
  return inInstalledPlace(judged) || own.contain(judged);
}

}  // namespace risk::platform
