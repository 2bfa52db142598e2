// The root checks' first pass: the material of root_checks.cpp against the device.
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "checks/device_lines.h"
#include "checks/mapping_list.h"
#include "checks/material_findings.h"
#include "checks/root_checks.h"
#include "hostapi/host_attachment.h"
#include "hostapi/host_bridge.h"
#include "hostapi/privacy_flags.h"
#include "hostapi/runtime_context.h"
#include "platform/executable_machine.h"
#include "platform/syscall.h"
#include "platform/system_properties.h"

namespace risk {
namespace {

constexpr size_t kMountListBytes = 1 << 20;

// A rule "KEY=TEXT" (the text itself) or "KEY~TEXT" (containing it).
struct Rule {
  std::string_view key;
  char op = 0;
  std::string_view text;

  explicit Rule(std::string_view entry) {
    const size_t at = entry.find_first_of("=~");
    if (at == std::string_view::npos) return;
    key = entry.substr(0, at);
    op = entry[at];
    text = entry.substr(at + 1);
  }
  bool matches(std::string_view seen) const {
    return op == '=' ? seen == text : op == '~' && seen.find(text) != std::string_view::npos;
  }
};

// The whitespace-separated field `index` (from 0) of a line; `start` gets where it begins.
std::string_view fieldOf(std::string_view line, int index, size_t* start = nullptr) {
  size_t begin = 0;
  for (int i = 0;; ++i) {
    begin = line.find_first_not_of(" \t", begin);
    if (begin == std::string_view::npos) return {};
    const size_t end = line.find_first_of(" \t", begin);
    if (i == index) {
      if (start != nullptr) *start = begin;
      return line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    }
    if (end == std::string_view::npos) return {};
    begin = end;
  }
}

// A mapping's path: everything from the sixth field on (paths may hold spaces).
std::string_view mappingPathOf(std::string_view line) {
  size_t start = 0;
  return fieldOf(line, 5, &start).empty() ? std::string_view() : line.substr(start);
}

bool addPropertyTraces(std::vector<RootTrace>& traces) {
  bool adbRootOn = false;
  MaterialLines lines(rootMaterial().properties);
  uint32_t code;
  std::string_view entry;
  std::string name, value;
  while (lines.next(code, entry)) {
    const Rule rule(entry);
    name.assign(rule.key);
    if (!platform::readPropertyValue(name, value) || !rule.matches(value)) continue;
    addFinding(traces, code, name.append("=").append(value));
    adbRootOn = adbRootOn || rule.key == kAdbRootProperty;
  }
  return adbRootOn;
}

// Paths, and packages when the host allows the query. `hiding`: also whether the C library hides
// a path the kernel shows.
void addPresenceTraces(std::vector<RootTrace>& traces, bool hiding) {
  uint32_t code;
  std::string_view entry;
  std::string item;
  for (MaterialLines paths(rootMaterial().paths); paths.next(code, entry);) {
    struct stat status {};
    if (sys::lstat(item.assign(entry).c_str(), &status) != 0) continue;
    addFinding(traces, code, item);
    if (hiding && hiddenFromCLibrary(item.c_str())) addFinding(traces, kRootHidingCode, item.append(" hidden from the C library"));
  }
  if (!privacyGranted(privacy::kPackageQuery)) return;
  HostAttachment attachment;  // one attachment for every query
  if (!attachment) return;
  for (MaterialLines packages(rootMaterial().packages); packages.next(code, entry);) {
    if (hostBridge().packageInstalled(item.assign(entry)) == HostAnswer::Yes) {
      addFinding(traces, code, item.insert(0, "package "));
    }
  }
}

// The lines of the process's mount and mapping lists that show root.
void addListTraces(std::vector<RootTrace>& traces) {
  std::string item;
  DeviceLineReader mounts("/proc/self/mounts", kMountListBytes);
  for (std::string line; mounts.next(line);) {
    if (const uint32_t code = rootMountCode(line)) {
      addFinding(traces, code, item.assign("mount ").append(fieldOf(line, 0)).append(" on ").append(fieldOf(line, 1)));
    }
  }
  DataPartitionMappings overlays(runtimeContext().dataDirectory);
  hook::Mapping mapping;
  firstPassMappings()->forEachLine([&](std::string_view line) {
    if (const uint32_t code = rootMappingCode(line)) addFinding(traces, code, item.assign("mapping ").append(mappingPathOf(line)));
    if (hook::parseMappingLine(line.data(), line.size(), mapping) && overlays.overlays(mapping)) {
      addFinding(traces, kRootManagerCode, item.assign("mapping ").append(mapping.path).append(" from the data partition"));
    }
    return true;
  });
}

}  // namespace

uint32_t rootPropertyCode(std::string_view name, std::string_view value) {
  MaterialLines lines(rootMaterial().properties);
  uint32_t code;
  std::string_view entry;
  while (lines.next(code, entry)) {
    const Rule rule(entry);
    if (rule.key == name && rule.matches(value)) return code;
  }
  return 0;
}

uint32_t rootMountCode(std::string_view mountLine) {
  const std::string_view source = fieldOf(mountLine, 0);
  const std::string_view mountPoint = fieldOf(mountLine, 1);
  if (mountPoint.empty()) return 0;
  MaterialLines lines(rootMaterial().mounts);
  uint32_t code;
  std::string_view entry;
  while (lines.next(code, entry)) {
    const Rule rule(entry);
    if (rule.matches(rule.key == "source" ? source : mountPoint)) return code;
  }
  return 0;
}

uint32_t rootMappingCode(std::string_view mappingLine) {
  const std::string_view path = mappingPathOf(mappingLine);
  if (path.empty()) return 0;
  MaterialLines lines(rootMaterial().mappings);
  uint32_t code;
  std::string_view part;
  while (lines.next(code, part)) {
    if (path.find(part) != std::string_view::npos) return code;
  }
  return 0;
}

RootFindings findRootTraces() {
  RootFindings findings;
  // The hiding signs compare what the C library and the property area answer with what the
  // native code sees; a translator's own libraries answer for the C library there.
  const bool hiding = !platform::runsTranslated();
  findings.adbRootOn = addPropertyTraces(findings.traces);
  if (hiding) {
    for (const std::string& item : rewrittenProperties()) addFinding(findings.traces, kRootHidingCode, item);
  }
  addPresenceTraces(findings.traces, hiding);
  addListTraces(findings.traces);
  return findings;
}

}  // namespace risk
