#pragma once
// The census of the process's code that the loader does not list: executable mappings that
// belong to no loaded library (a memory file, anonymous code, a deleted file, a library mapped by
// hand). Taken on the scan's thread from the first pass's mappings, compared in every debugger
// round. The loaded libraries themselves are the library monitor's census (its passes compare
// the loader's counters and hand new libraries to the injection watch). The runtime's own
// generated code is known by a stable key: the anonymous regions that held code at the census
// (HotSpot's code cache, reserved whole at its start and committed piece by piece), and ART's
// named JIT memory.
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "checks/mapping_list.h"
#include "checks/material_lines.h"

namespace risk {

class CodeCensus {
 public:
  void take(const MappingList& mappings);
  // The executable mappings that joined since the census, outside installed code and the
  // runtime's own code, each once, with its code (a framework's where its path names one) and
  // text; they join the census. Nothing before the census is taken.
  std::vector<MaterialFinding> newcomers(const MappingList& mappings);

 private:
  bool knownAnonymous(uintptr_t address) const;

  std::mutex mutex_;
  bool taken_ = false;
  std::set<std::string> known_;                              // paths and named regions
  std::vector<std::pair<uintptr_t, uintptr_t>> anonymous_;  // runs of anonymous memory that held code
};

// The process's census, taken once by the scan.
CodeCensus& codeCensus();

}  // namespace risk
