#include "checks/code_census.h"

#include <sys/mman.h>

#include <cstdio>
#include <string_view>

#include "checks/hook_frameworks.h"
#include "checks/injection_watch.h"
#include "hook/loaded_libraries.h"

namespace risk {
namespace {

using Region = std::pair<uintptr_t, uintptr_t>;

bool isRuntimeCode(std::string_view path) {
  uint32_t code;
  std::string_view entry;
  for (MaterialLines lines(hookFrameworkMaterial().runtimeCode); lines.next(code, entry);) {
    if (path.substr(0, entry.size()) == entry) return true;
  }
  return false;
}

// Each run of contiguous anonymous mappings that holds code, as one region.
template <typename Visit>
void forEachAnonymousCodeRun(const MappingList& mappings, Visit visit) {
  Region run{0, 0};
  bool inRun = false, code = false;
  mappings.forEachMapping([&](const hook::Mapping& mapping) {
    const bool executable = (mapping.protection & PROT_EXEC) != 0;
    if (mapping.path.empty() && inRun && mapping.start == run.second) {
      run.second = mapping.end;
      code = code || executable;
      return true;
    }
    if (inRun && code) visit(run);
    inRun = mapping.path.empty();
    run = {mapping.start, mapping.end};
    code = inRun && executable;
    return true;
  });
  if (inRun && code) visit(run);
}

}  // namespace

bool CodeCensus::knownAnonymous(uintptr_t address) const {
  for (const Region& region : anonymous_) {
    if (address >= region.first && address < region.second) return true;
  }
  return false;
}

void CodeCensus::take(const MappingList& mappings) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (taken_) return;
  taken_ = true;
  forEachAnonymousCodeRun(mappings, [this](const Region& run) { anonymous_.push_back(run); });
  mappings.forEachMapping([this](const hook::Mapping& mapping) {
    if ((mapping.protection & PROT_EXEC) != 0 && !mapping.path.empty()) known_.insert(mapping.path);
    return true;
  });
}

std::vector<MaterialFinding> CodeCensus::newcomers(const MappingList& mappings) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<MaterialFinding> found;
  if (!taken_) return found;
  forEachAnonymousCodeRun(mappings, [&](const Region& run) {
    if (knownAnonymous(run.first) || knownAnonymous(run.second - 1)) return;
    anonymous_.push_back(run);
    char text[80];
    std::snprintf(text, sizeof text, "anonymous code at %#zx-%#zx", static_cast<size_t>(run.first),
                  static_cast<size_t>(run.second));
    found.push_back({kInjectedCode, text});
  });
  mappings.forEachMapping([&](const hook::Mapping& mapping) {
    const std::string& path = mapping.path;
    if ((mapping.protection & PROT_EXEC) == 0 || path.empty() || known_.count(path) != 0) return true;
    const bool special = path[0] == '[' && path.rfind("[anon:", 0) != 0;  // [vdso], [vsyscall]
    // A loaded library's segment: the monitor reports the library itself.
    if (special || isRuntimeCode(path) || hook::inLibraryCode(reinterpret_cast<const void*>(mapping.start))) {
      return true;
    }
    known_.insert(path);
    if (path[0] == '/' && !injectedLibraryPath(path.c_str())) return true;  // installed code
    const uint32_t code = mappingCode(mapping);
    found.push_back(code != 0 ? MaterialFinding{code, "mapped file " + path}
                              : MaterialFinding{kInjectedCode, "executable mapping of " + path});
    return true;
  });
  return found;
}

CodeCensus& codeCensus() {
  static CodeCensus* const census = new CodeCensus;  // never destroyed: the watch may still run
  return *census;
}

}  // namespace risk
