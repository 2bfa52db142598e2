#pragma once
// The root checks: their material (root_checks.cpp), the traces they read from the device
// (root_traces.cpp) and the watcher of the debugging bridge's root setting (root_watcher.cpp).
// Every trace reports type 8 with the code of its table entry.
#include <cstdint>
#include <string>
#include <vector>

#include "checks/material_table.h"

namespace risk {

enum class TextRule : uint8_t { Equals, Contains };

struct RootProperty {
  const char* name;
  TextRule rule;
  const char* value;
  uint32_t code;
};

struct RootPath {
  const char* path;
  uint32_t code;
};

struct RootPackage {
  const char* name;
  uint32_t code;
};

enum class MountField : uint8_t { Source, MountPoint };

// A line of the process's mount list: its source or mount point against `value`.
struct RootMountSign {
  MountField field;
  TextRule rule;
  const char* value;
  uint32_t code;
};

// A mapped file of the process whose path contains `pathPart`.
struct RootMappingSign {
  const char* pathPart;
  uint32_t code;
};

MaterialTable<RootProperty> rootProperties();
MaterialTable<RootPath> rootPaths();
// Asked of the package manager only when the host allows package queries.
MaterialTable<RootPackage> superuserPackages();
MaterialTable<RootMountSign> rootMountSigns();
MaterialTable<RootMappingSign> rootMappingSigns();
// The setting the root watcher follows (an entry of rootProperties()).
const RootProperty& adbRootProperty();

bool propertyMatches(const RootProperty& property, const std::string& value);

// What one code's traces add up to: the code and the text naming every trace found for it.
struct RootTrace {
  uint32_t code;
  std::string text;
};

struct RootFindings {
  std::vector<RootTrace> traces;  // one per code, in the order the codes were first found
  bool adbRootOn = false;         // adbRootProperty() is on: no watcher is needed
};

// The traces of the device and process as they stand: properties, paths, /proc/self/mounts and
// /proc/self/maps, and the package manager when the host allows package queries.
RootFindings findRootTraces();

// One line of /proc/self/mounts or /proc/self/maps: the entry it matches, or null.
const RootMountSign* rootMountSignOf(const std::string& mountLine);
const RootMappingSign* rootMappingSignOf(const std::string& mappingLine);

// Step 2a: waits for adbRootProperty() to turn on, reports it once and returns. Runs on a
// thread of its own, named kRootWatcherThreadName.
void runRootWatcher();
constexpr const char kRootWatcherThreadName[] = "risk-rootwatch";

}  // namespace risk
