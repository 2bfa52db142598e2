// Signs of root that a root manager's hiding leaves: a C library that answers otherwise than the
// kernel for the material's paths, read-only properties written after boot, and system files
// served from the data partition.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "checks/root_checks.h"
#include "platform/library_locations.h"
#include "platform/properties.h"
#include "platform/syscall.h"

namespace risk {
namespace {

void keepSerial(void* cookie, const char*, const char*, uint32_t serial) { *static_cast<uint32_t*>(cookie) = serial; }

std::string_view firstComponent(std::string_view path) {
  const size_t end = path.find('/', 1);
  return path.substr(0, end);
}

}  // namespace

bool hiddenFromCLibrary(const char* path) {
  struct stat direct {};
  if (sys::lstat(path, &direct) != 0) return false;
  const std::string used = sys::pathUsed(path);
  struct stat answered {};
  if (::lstat(used.c_str(), &answered) != 0 && errno == ENOENT) return true;
  // access() follows links: a dangling link is absent to it by right.
  return !S_ISLNK(direct.st_mode) && ::access(used.c_str(), F_OK) != 0 && errno == ENOENT;
}

std::vector<std::string> rewrittenProperties() {
  std::vector<std::string> rewritten;
  uint32_t code;
  std::string_view entry;
  std::string name;
  for (MaterialLines lines(rootMaterial().readOnlyProperties); lines.next(code, entry);) {
    const platform::PropertyInfo* info = platform::findProperty(name.assign(entry).c_str());
    uint32_t serial = 0;
    if (info != nullptr) platform::readPropertyCallback(info, &keepSerial, &serial);
    if (platform::writtenSinceAdded(serial)) rewritten.push_back(name.append(" rewritten after boot"));
  }
  return rewritten;
}

DataPartitionMappings::DataPartitionMappings(std::string_view dataDirectory) {
  struct stat status {};
  const std::string directory = dataDirectory.empty() ? "/data" : std::string(dataDirectory);
  if (sys::stat(directory.c_str(), &status) != 0) return;
  known_ = true;
  major_ = major(status.st_dev);
  minor_ = minor(status.st_dev);
}

bool DataPartitionMappings::overlays(const hook::Mapping& mapping) {
  if (!known_ || mapping.deviceMajor != major_ || mapping.deviceMinor != minor_ ||
      !platform::inSystemPartition(mapping.path)) {
    return false;
  }
  // The partition itself must lie elsewhere: where system and data share a file system (a
  // Linux machine, the runtime's dalvik-cache), the device tells nothing.
  const std::string_view partition = firstComponent(mapping.path);
  for (const auto& [name, onData] : partitions_) {
    if (name == partition) return !onData;
  }
  struct stat status {};
  const std::string name(partition);
  const bool onData = sys::stat(name.c_str(), &status) != 0 ||
                      (major(status.st_dev) == major_ && minor(status.st_dev) == minor_);
  partitions_.emplace_back(name, onData);
  return !onData;
}

}  // namespace risk
