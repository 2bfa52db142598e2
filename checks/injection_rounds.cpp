#include "checks/injection_rounds.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "checks/agent_traces.h"
#include "checks/code_census.h"
#include "checks/hook_frameworks.h"
#include "checks/mapping_list.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "hook/hooks_disabled.h"
#include "hook/library_monitor.h"

namespace risk {
namespace {

constexpr uint32_t kAgentCode = 36;

// The agent's mapping (a memory file named as its library, say) among the framework files the
// scan knows.
void findAgentMappings(const MappingList& mappings, std::vector<MaterialFinding>& findings) {
  std::string previous;  // a file is mapped in several pieces: each path is looked at once in a row
  mappings.forEachMapping([&](const hook::Mapping& mapping) {
    if (mapping.path.empty() || mapping.path == previous) return true;
    previous = mapping.path;
    if (mappingCode(mapping) == kAgentCode) findings.push_back({kAgentCode, "mapped file " + mapping.path});
    return true;
  });
}

}  // namespace

void watchInjectedCode() {
  static std::set<std::pair<uint32_t, std::string>> reported;  // the debugger thread's alone
  std::vector<MaterialFinding> findings;
  const auto mappings = MappingList::readNow();
  // The census is hook-based (the monitor's library list), so off under translation.
  if (!hook::hooksDisabled()) {
    hook::noticeLoadedLibraries();  // a library loaded by the loader's address reaches the watch
    findings = codeCensus().newcomers(*mappings);
  }
  findAgentMappings(*mappings, findings);
  std::vector<MaterialFinding> traces;
  findAgentTraces(traces);
  findings.insert(findings.end(), traces.begin(), traces.end());
  for (const MaterialFinding& finding : findings) {
    if (reported.emplace(finding.code, finding.text).second) reportEvent(EVENT_HOOK, finding.code, finding.text.c_str());
  }
}

}  // namespace risk
