#include "checks/agent_traces.h"

#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "checks/hook_frameworks.h"
#include "checks/material_findings.h"
#include "checks/proc_entries.h"
#include "platform/syscall.h"

namespace risk {
namespace {

std::set<std::string> threadNames() {
  std::set<std::string> names;
  NumericEntries threads("/proc/self/task");
  char path[48];
  char name[32];
  for (long tid = threads.next(); tid >= 0; tid = threads.next()) {
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/comm", tid);
    const size_t length = readCommName(path, name, sizeof name);
    if (length > 0) names.emplace(name, length);
  }
  return names;
}

void findThreads(std::vector<MaterialFinding>& findings) {
  const std::set<std::string> names = threadNames();
  uint32_t code;
  std::string_view entry;
  for (MaterialLines lines(hookFrameworkMaterial().agentThreads); lines.next(code, entry);) {
    const size_t plus = entry.find('+');
    const std::string first(entry.substr(0, plus));
    if (names.count(first) == 0) continue;
    if (plus == std::string_view::npos) {
      addFinding(findings, code, "thread " + first);
      continue;
    }
    const std::string second(entry.substr(plus + 1));
    if (names.count(second) != 0) addFinding(findings, code, "threads " + first + " and " + second);
  }
}

void findDescriptors(std::vector<MaterialFinding>& findings) {
  NumericEntries descriptors("/proc/self/fd");
  char path[40];
  char target[256];
  for (long fd = descriptors.next(); fd >= 0; fd = descriptors.next()) {
    std::snprintf(path, sizeof path, "/proc/self/fd/%ld", fd);
    const ssize_t length = sys::readlink(path, target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string_view where(target, static_cast<size_t>(length));
    uint32_t code;
    std::string_view entry;
    for (MaterialLines lines(hookFrameworkMaterial().agentDescriptors); lines.next(code, entry);) {
      if (where.find(entry) != std::string_view::npos) {
        addFinding(findings, code, "descriptor " + std::to_string(fd) + " to " + std::string(where));
      }
    }
  }
}

}  // namespace

void findAgentTraces(std::vector<MaterialFinding>& findings) {
  findThreads(findings);
  findDescriptors(findings);
}

}  // namespace risk
