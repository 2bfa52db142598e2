#pragma once
// The process's memory mappings, as the kernel lists them in /proc/self/maps.
#include <cstddef>
#include <cstdint>
#include <string>

namespace risk::hook {

struct Mapping {
  uintptr_t start = 0;
  uintptr_t end = 0;
  int protection = 0;  // PROT_READ | PROT_WRITE | PROT_EXEC
  bool shared = false;
  uint64_t offset = 0;
  uint32_t deviceMajor = 0;  // of the file mapped; 0:0 for anonymous memory
  uint32_t deviceMinor = 0;
  uint64_t inode = 0;
  std::string path;  // empty for anonymous memory; "[stack]", "/memfd:x (deleted)" as listed
};

// Reads one line of the list (without its newline); false when it is not a mapping line.
bool parseMappingLine(const char* line, size_t length, Mapping& mapping);

// Called for each mapping in address order; returning false stops the walk.
using MappingVisitor = bool (*)(const Mapping& mapping, void* context);

// Walks this process's mappings. False when the list cannot be read.
bool forEachMapping(MappingVisitor visit, void* context);

// The mapping that holds `address`; false when none does or the list cannot be read.
bool findMapping(uintptr_t address, Mapping& mapping);

}  // namespace risk::hook
