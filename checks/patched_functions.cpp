#include "checks/patched_functions.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "checks/hook_frameworks.h"
#include "checks/jump_targets.h"
#include "checks/mapping_list.h"
#include "checks/material_lines.h"
#include "common/unique_fd.h"
#include "hook/mappings.h"
#include "hook/readable_memory.h"
#include "platform/syscall.h"
#include "platform/system_libraries.h"

namespace risk {
namespace {

constexpr size_t kComparedBytes = 16;  // the longest entry jump the decoders know
constexpr std::string_view kDeleted = " (deleted)";

using Mappings = std::vector<hook::Mapping>;

// The first pass's list, kept whole: the jumps' targets are looked up in it too.
Mappings readMappings() {
  Mappings mappings;
  firstPassMappings()->forEachMapping([&](const hook::Mapping& mapping) {
    mappings.push_back(mapping);
    return true;
  });
  return mappings;  // the kernel lists them in address order
}

const hook::Mapping* mappingHolding(const Mappings& mappings, uintptr_t address) {
  auto after = std::upper_bound(mappings.begin(), mappings.end(), address,
                                [](uintptr_t value, const hook::Mapping& m) { return value < m.start; });
  if (after == mappings.begin()) return nullptr;
  const hook::Mapping& candidate = *(after - 1);
  return address < candidate.end ? &candidate : nullptr;
}

// The function as the C library or the loader's library defines it, whatever the process's
// symbol search would give first.
uintptr_t systemFunction(const std::string& name) {
  const platform::LibraryNames libraries = platform::systemFunctionLibraries();
  for (size_t i = 0; i < libraries.count; ++i) {
    void* handle = ::dlopen(libraries.names[i], RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) continue;
    void* function = ::dlsym(handle, name.c_str());
    ::dlclose(handle);
    if (function != nullptr) return reinterpret_cast<uintptr_t>(function);
  }
  return 0;
}

bool readMemory(uintptr_t address, void* out, size_t size) {
  if (!hook::isReadable(reinterpret_cast<const void*>(address), size)) return false;
  std::memcpy(out, reinterpret_cast<const void*>(address), size);
  return true;
}

bool readWord(uintptr_t address, uint64_t& value) { return readMemory(address, &value, sizeof value); }

bool readFile(const std::string& path, uint64_t offset, uint8_t* out, size_t size) {
  const UniqueFd fd(sys::open(path.c_str(), O_RDONLY | O_CLOEXEC), &sys::close);
  return fd && sys::pread(fd.get(), out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

bool isPlainFile(const hook::Mapping& mapping) {
  const std::string_view path = mapping.path;
  if (path.empty() || path[0] != '/') return false;
  return path.size() < kDeleted.size() || path.substr(path.size() - kDeleted.size()) != kDeleted;
}

std::string landing(const Mappings& mappings, uintptr_t target) {
  const hook::Mapping* mapping = mappingHolding(mappings, target);
  if (mapping == nullptr) return "unmapped memory";
  return mapping->path.empty() ? "anonymous memory" : mapping->path;
}

// The text for one function, empty when its bytes match the file (or cannot be compared).
std::string comparison(const Mappings& mappings, const std::string& name) {
  const uintptr_t address = systemFunction(name);
  const hook::Mapping* mapping = address != 0 ? mappingHolding(mappings, address) : nullptr;
  if (mapping == nullptr || !isPlainFile(*mapping)) return {};
  const size_t size = std::min<size_t>(kComparedBytes, mapping->end - address);
  uint8_t memory[kComparedBytes], file[kComparedBytes];
  if (!readMemory(address, memory, size) ||
      !readFile(mapping->path, mapping->offset + (address - mapping->start), file, size) ||
      std::memcmp(memory, file, size) == 0) {
    return {};
  }
  std::string text = name + " of " + mapping->path;
  uintptr_t target = 0;
  if (!nativeJumpTarget(memory, size, address, &readWord, target)) return text.append(" differs from its file");
  return text.append(" jumps into ").append(landing(mappings, target));
}

}  // namespace

std::vector<std::string> patchedFunctions() {
  const Mappings mappings = readMappings();
  std::vector<std::string> found;
  uint32_t code;
  std::string_view entry;
  std::string name;
  for (MaterialLines lines(hookFrameworkMaterial().patchedFunctions); lines.next(code, entry);) {
    std::string text = comparison(mappings, name.assign(entry));
    if (!text.empty()) found.push_back(std::move(text));
  }
  return found;
}

}  // namespace risk
