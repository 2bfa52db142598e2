// The root checks' first pass: the material of root_checks.cpp against the device.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "checks/device_lines.h"
#include "checks/root_checks.h"
#include "hostapi/host_attachment.h"
#include "hostapi/host_bridge.h"
#include "hostapi/privacy_flags.h"
#include "platform/syscall.h"
#include "platform/system_properties.h"

namespace risk {
namespace {

constexpr size_t kMountListBytes = 1 << 20;
constexpr size_t kMappingListBytes = 8 << 20;
constexpr size_t kTraceTextBytes = 512;  // an event text names the first traces, not hundreds

bool textMatches(TextRule rule, const std::string& text, const char* value) {
  return rule == TextRule::Equals ? text == value : text.find(value) != std::string::npos;
}

// The whitespace-separated field `index` (from 0) of a line, and where it starts.
std::string fieldOf(const std::string& line, int index, size_t* start = nullptr) {
  size_t begin = 0;
  for (int i = 0;; ++i) {
    begin = line.find_first_not_of(" \t", begin);
    if (begin == std::string::npos) return "";
    const size_t end = line.find_first_of(" \t", begin);
    if (i == index) {
      if (start != nullptr) *start = begin;
      return line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }
    if (end == std::string::npos) return "";
    begin = end;
  }
}

// A mapping's path: everything from the sixth field on (paths may hold spaces).
std::string mappingPathOf(const std::string& line) {
  size_t start = 0;
  if (fieldOf(line, 5, &start).empty()) return "";
  return line.substr(start);
}

// Traces grouped by code, each trace named once.
class TraceList {
 public:
  void add(uint32_t code, const std::string& item) {
    Group* group = groupOf(code);
    for (const std::string& seen : group->items) {
      if (seen == item) return;
    }
    group->items.push_back(item);
  }

  std::vector<RootTrace> traces() const {
    std::vector<RootTrace> traces;
    for (const Group& group : groups_) {
      RootTrace trace{group.code, {}};
      trace.text = group.items.front().substr(0, kTraceTextBytes);
      for (size_t i = 1; i < group.items.size() && trace.text.size() + group.items[i].size() < kTraceTextBytes; ++i) {
        trace.text += ", " + group.items[i];
      }
      traces.push_back(std::move(trace));
    }
    return traces;
  }

 private:
  struct Group {
    uint32_t code;
    std::vector<std::string> items;
  };

  Group* groupOf(uint32_t code) {
    for (Group& group : groups_) {
      if (group.code == code) return &group;
    }
    groups_.push_back({code, {}});
    return &groups_.back();
  }

  std::vector<Group> groups_;
};

bool addPropertyTraces(TraceList& list) {
  bool adbRootOn = false;
  for (const RootProperty& property : rootProperties()) {
    std::string value;
    if (!platform::readPropertyValue(property.name, value) || !propertyMatches(property, value)) continue;
    list.add(property.code, std::string(property.name) + "=" + value);
    adbRootOn = adbRootOn || &property == &adbRootProperty();
  }
  return adbRootOn;
}

void addPathTraces(TraceList& list) {
  for (const RootPath& entry : rootPaths()) {
    struct stat status {};
    if (sys::lstat(entry.path, &status) == 0) list.add(entry.code, entry.path);
  }
}

void addPackageTraces(TraceList& list) {
  if (!privacyGranted(privacy::kPackageQuery)) return;
  HostAttachment attachment;  // one attachment for every query
  if (!attachment) return;
  for (const RootPackage& package : superuserPackages()) {
    if (hostBridge().packageInstalled(package.name) == HostAnswer::Yes) {
      list.add(package.code, std::string("package ") + package.name);
    }
  }
}

void addMountTraces(TraceList& list) {
  DeviceLineReader mounts("/proc/self/mounts", kMountListBytes);
  for (std::string line; mounts.next(line);) {
    if (const RootMountSign* sign = rootMountSignOf(line)) {
      list.add(sign->code, "mount " + fieldOf(line, 0) + " on " + fieldOf(line, 1));
    }
  }
}

void addMappingTraces(TraceList& list) {
  DeviceLineReader mappings("/proc/self/maps", kMappingListBytes);
  for (std::string line; mappings.next(line);) {
    if (const RootMappingSign* sign = rootMappingSignOf(line)) list.add(sign->code, "mapping " + mappingPathOf(line));
  }
}

}  // namespace

bool propertyMatches(const RootProperty& property, const std::string& value) {
  return textMatches(property.rule, value, property.value);
}

const RootMountSign* rootMountSignOf(const std::string& mountLine) {
  const std::string source = fieldOf(mountLine, 0);
  const std::string mountPoint = fieldOf(mountLine, 1);
  if (mountPoint.empty()) return nullptr;
  for (const RootMountSign& sign : rootMountSigns()) {
    if (textMatches(sign.rule, sign.field == MountField::Source ? source : mountPoint, sign.value)) return &sign;
  }
  return nullptr;
}

const RootMappingSign* rootMappingSignOf(const std::string& mappingLine) {
  const std::string path = mappingPathOf(mappingLine);
  for (const RootMappingSign& sign : rootMappingSigns()) {
    if (path.find(sign.pathPart) != std::string::npos) return &sign;
  }
  return nullptr;
}

RootFindings findRootTraces() {
  TraceList list;
  RootFindings findings;
  findings.adbRootOn = addPropertyTraces(list);
  addPathTraces(list);
  addPackageTraces(list);
  addMountTraces(list);
  addMappingTraces(list);
  findings.traces = list.traces();
  return findings;
}

}  // namespace risk
