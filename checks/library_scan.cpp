// Step 3: arms the injection watch, starts the scan's thread and runs its first half.
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "checks/agent_traces.h"
#include "checks/check_steps.h"
#include "checks/check_threads.h"
#include "checks/code_census.h"
#include "checks/hook_frameworks.h"
#include "checks/injection_watch.h"
#include "checks/library_scan.h"
#include "checks/mapping_list.h"
#include "checks/material_findings.h"
#include "checks/patched_functions.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "hook/hooks_disabled.h"
#include "hook/loaded_libraries.h"
#include "hostapi/host_attachment.h"
#include "hostapi/host_bridge.h"
#include "hostapi/privacy_flags.h"
#include "platform/executable_machine.h"
#include "platform/syscall.h"

namespace risk {
namespace {

// The scan's findings, reported as hooking-framework events.
class Findings {
 public:
  void add(uint32_t code, std::string_view item) { addFinding(findings_, code, item); }
  std::vector<MaterialFinding>& all() { return findings_; }
  void report() const {
    for (const MaterialFinding& finding : findings_) reportEvent(EVENT_HOOK, finding.code, finding.text.c_str());
  }

 private:
  std::vector<MaterialFinding> findings_;
};

void findPackages(Findings& findings) {
  if (!privacyGranted(privacy::kPackageQuery)) return;
  uint32_t code;
  std::string_view entry;
  std::string name;
  for (MaterialLines lines(hookFrameworkMaterial().packages); lines.next(code, entry);) {
    if (hostBridge().packageInstalled(name.assign(entry)) == HostAnswer::Yes) {
      findings.add(code, name.insert(0, "package "));
    }
  }
}

void findMarkerFiles(Findings& findings) {
  uint32_t code;
  std::string_view entry;
  std::string path;
  for (MaterialLines lines(hookFrameworkMaterial().markerFiles); lines.next(code, entry);) {
    struct stat status {};
    if (sys::lstat(path.assign(entry).c_str(), &status) == 0) findings.add(code, path.insert(0, "file "));
  }
}

const char* mappingItem(uint32_t code) {
  if (code == kWritableSystemCode) return "writable executable mapping of ";
  return code == kSharedStorageCode ? "executable mapping of " : "mapped file ";
}

void findMappings(Findings& findings) {
  std::string item, previousPath;
  int previousProtection = -1;
  firstPassMappings()->forEachMapping([&](const hook::Mapping& mapping) {
    // A library is mapped in several pieces of the same protections over and over: each path and
    // protection is looked at once while they repeat.
    if (mapping.protection == previousProtection && mapping.path == previousPath) return true;
    previousProtection = mapping.protection;
    previousPath = mapping.path;
    if (const uint32_t code = mappingCode(mapping)) findings.add(code, item.assign(mappingItem(code)).append(mapping.path));
    return true;
  });
}

// Hook-based: the loaded-library list belongs to the hook layer, which is off under translation.
void findHookingLibraries(Findings& findings) {
  if (hook::hooksDisabled()) return;
  std::string item;
  for (const hook::LoadedLibrary& library : hook::loadedLibraries()) {
    if (const uint32_t code = hookingLibraryCode(library.path)) {
      findings.add(code, item.assign("library ").append(library.path));
    }
  }
}

void findClasses(Findings& findings) {
  uint32_t code;
  std::string_view entry;
  std::string name;
  for (MaterialLines lines(hookFrameworkMaterial().classes); lines.next(code, entry);) {
    if (hostBridge().classPresent(name.assign(entry)) == HostAnswer::Yes) findings.add(code, name.insert(0, "class "));
  }
}

// Under translation the translator runs its own copy of the code: memory and file never match.
void findInlineHooks(Findings& findings) {
  if (platform::runsTranslated()) return;
  for (const std::string& item : patchedFunctions()) findings.add(kInlineHookCode, item);
}

}  // namespace

void scanFilesAndLibraries() {
  Findings findings;
  findMarkerFiles(findings);
  findHookingLibraries(findings);
  findings.report();
}

void scanJavaAndMappings() {
  // The census the debugger rounds compare with: taken here, off the creating thread.
  if (!hook::hooksDisabled()) codeCensus().take(*firstPassMappings());
  Findings findings;
  if (const HostAttachment attachment{}) {  // one attachment for every question
    findPackages(findings);
    findClasses(findings);
  }
  findMappings(findings);
  findAgentTraces(findings.all());
  findInlineHooks(findings);
  findings.report();
}

void runLibraryAndClassScan() {
  armInjectionWatch();
  startCheckThread(&scanJavaAndMappings, CheckThreadKind::OnePass);
  scanFilesAndLibraries();
}

}  // namespace risk
