#pragma once
// The hooking-framework family (type 5): its material (hook_frameworks.cpp), what one mapping or
// loaded library of the process shows (hook_signs.cpp), the library-and-class scan of step 3
// (library_scan.cpp) and the injection watch of step 1 (injection_watch.cpp).
#include <cstdint>
#include <string>
#include <string_view>

#include "hook/mappings.h"

namespace risk {

// Codes of detection routes; every other code of the family names a framework.
constexpr uint32_t kAnalysisToolCode = 37;    // an analysis tool's package is installed
constexpr uint32_t kInjectedCode = 38;        // code injected at run time
constexpr uint32_t kWritableSystemCode = 40;  // system code mapped writable and executable
constexpr uint32_t kSharedStorageCode = 41;   // executable code mapped from shared storage
constexpr uint32_t kMarkerFileCode = 50;      // a framework's marker file exists
constexpr uint32_t kInlineHookCode = 52;      // a function the checks rely on is patched in memory

// The material as MaterialLines text ("CODE ENTRY" lines; hook_frameworks.cpp says their forms).
struct HookFrameworkMaterial {
  const char* packages;       // analysis tools, asked only when the host allows package queries
  const char* markerFiles;    // paths
  const char* mappedFiles;    // texts a mapped file's path contains
  const char* libraries;      // beginnings of a hooking library's file name
  const char* classes;        // Java classes through the application's class loader
  const char* sharedStorage;  // directories of shared storage
  const char* patchedFunctions;  // C library and loader functions compared with their files
  const char* agentThreads;      // thread names of an instrumentation agent
  const char* agentDescriptors;  // texts of where an injector's descriptors lead
  const char* runtimeCode;       // beginnings of the paths of the runtime's own generated code
};
const HookFrameworkMaterial& hookFrameworkMaterial();

// A mapped file's path as its maker named it: a memory file ("/memfd:NAME") as "/NAME", without
// the kernel's " (deleted)" for a file removed since.
std::string namedPath(std::string_view path);

// The code one mapping of the process shows (0 for none): system code writable and executable,
// then a framework's file, then executable code from shared storage.
uint32_t mappingCode(const hook::Mapping& mapping);

// The code of a hooking library loaded from `path` (0 for none): its file name begins as a
// framework's library does, and it does not lie in the system partitions.
uint32_t hookingLibraryCode(std::string_view path);

}  // namespace risk
