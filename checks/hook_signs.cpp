// What one mapping or loaded library of the process shows, against the material of
// hook_frameworks.cpp.
#include <sys/mman.h>

#include <string>

#include "checks/hook_frameworks.h"
#include "checks/material_lines.h"
#include "platform/library_locations.h"

namespace risk {
namespace {

std::string_view fileNameOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

uint32_t firstCodeContained(const char* material, std::string_view path) {
  uint32_t code;
  std::string_view entry;
  for (MaterialLines lines(material); lines.next(code, entry);) {
    if (path.find(entry) != std::string_view::npos) return code;
  }
  return 0;
}

uint32_t sharedStorageCode(std::string_view path) {
  uint32_t code;
  std::string_view directory;
  for (MaterialLines lines(hookFrameworkMaterial().sharedStorage); lines.next(code, directory);) {
    if (platform::liesBelow(path, directory)) return code;
  }
  return 0;
}

}  // namespace

std::string namedPath(std::string_view path) {
  constexpr std::string_view kMemfd = "/memfd:", kDeleted = " (deleted)";
  if (endsWith(path, kDeleted)) path.remove_suffix(kDeleted.size());
  if (path.substr(0, kMemfd.size()) != kMemfd) return std::string(path);
  return std::string("/").append(path.substr(kMemfd.size()));
}

uint32_t mappingCode(const hook::Mapping& mapping) {
  const std::string_view path = mapping.path;
  if (path.empty() || path[0] != '/') return 0;  // anonymous or special ("[stack]")
  const bool executable = (mapping.protection & PROT_EXEC) != 0;
  if (executable && (mapping.protection & PROT_WRITE) != 0 && platform::inSystemPartition(path)) {
    return kWritableSystemCode;
  }
  if (const uint32_t code = firstCodeContained(hookFrameworkMaterial().mappedFiles, namedPath(path))) return code;
  return executable ? sharedStorageCode(path) : 0;
}

uint32_t hookingLibraryCode(std::string_view path) {
  const std::string named = namedPath(path);
  const std::string_view name = fileNameOf(named);
  if (name.empty() || platform::inSystemPartition(path)) return 0;
  uint32_t code;
  std::string_view entry;
  for (MaterialLines lines(hookFrameworkMaterial().libraries); lines.next(code, entry);) {
    const bool whole = endsWith(entry, ".so");
    if (whole ? name == entry : name.substr(0, entry.size()) == entry) return code;
  }
  return 0;
}

}  // namespace risk
