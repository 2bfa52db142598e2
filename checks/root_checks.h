#pragma once
// The root checks: their material (root_checks.cpp), the traces they read from the device
// (root_traces.cpp) and the watcher of the debugging bridge's root setting (root_watcher.cpp).
// Every trace reports type 8 with the code of its table entry.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/material_lines.h"
#include "common/thread_names.h"
#include "hook/mappings.h"

namespace risk {

// The material tables as MaterialLines text (root_checks.cpp says their forms).
struct RootMaterial {
  const char* properties;
  const char* paths;
  const char* packages;  // asked of the package manager only when the host allows it
  const char* mounts;
  const char* mappings;
  const char* readOnlyProperties;  // whose serial must show no write since boot
};
const RootMaterial& rootMaterial();

// The setting the root watcher follows.
constexpr const char kAdbRootProperty[] = "service.adb.root";

// The code a property's value reports, 0 for none.
uint32_t rootPropertyCode(std::string_view name, std::string_view value);
// The code a line of /proc/self/mounts or /proc/self/maps reports, 0 for none.
uint32_t rootMountCode(std::string_view mountLine);
uint32_t rootMappingCode(std::string_view mappingLine);

// Codes of the root family that the hiding signs report.
constexpr uint32_t kRootManagerCode = 6;
constexpr uint32_t kRootHidingCode = 9;

// Signs that survive a root manager's hiding (root_hiding.cpp). True when the direct system calls
// find `path` while the C library's calls say it is absent: a hook hides it.
bool hiddenFromCLibrary(const char* path);
// The read-only properties of the material whose serial shows a write after boot, as
// "NAME rewritten after boot".
std::vector<std::string> rewrittenProperties();
// A mapping whose path lies in a read-only partition while its file lies on the data partition's
// device (a module's file mounted over a system file), given that partition's device.
class DataPartitionMappings {
 public:
  explicit DataPartitionMappings(std::string_view dataDirectory);
  bool overlays(const hook::Mapping& mapping);

 private:
  bool known_ = false;
  uint32_t major_ = 0, minor_ = 0;
  std::vector<std::pair<std::string, bool>> partitions_;  // first path component: on the data device
};

// What one code's traces add up to: the code and the text naming the traces found for it.
using RootTrace = MaterialFinding;

struct RootFindings {
  std::vector<RootTrace> traces;  // one per code, in the order the codes were first found
  bool adbRootOn = false;         // kAdbRootProperty is on: no watcher is needed
};

// The traces of the device and process as they stand: properties, paths, /proc/self/mounts and
// the mapping list (the first pass's, firstPassMappings()), and the package manager when the host
// allows package queries.
RootFindings findRootTraces();

// Step 2a: waits for kAdbRootProperty to turn on, reports it once and returns. Runs on a thread
// of its own, named kRootWatcherThreadName, and only where rootWatcherNeeded() (a debuggable
// build; the coverage records the skip).
bool rootWatcherNeeded();
void runRootWatcher();
constexpr const char kDebuggableProperty[] = "ro.debuggable";
constexpr const char kRootWatcherCoverage[] = "root.watcher";
// While kAdbRootProperty does not exist, the watcher looks for it after pauses that double from
// the first to the longest.
constexpr std::chrono::seconds kRootWatchFirstPause(1);
constexpr std::chrono::seconds kRootWatchLongestPause(64);

}  // namespace risk
