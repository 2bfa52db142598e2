#include "checks/injection_rounds.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "checks/agent_traces.h"
#include "checks/check_threads.h"
#include "checks/code_census.h"
#include "checks/mapping_list.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "hook/hooks_disabled.h"
#include "hook/library_monitor.h"

namespace risk {

void watchInjectedCode() {
  static std::set<std::pair<uint32_t, std::string>> reported;  // the debugger thread's alone
  std::vector<MaterialFinding> findings;
  // The census (an agent's memory file among its newcomers) is hook-based: the monitor's list of
  // libraries, off under translation like the injection watch. It is compared once the first pass
  // is over: the scan takes it from that pass's list, which no round reads a second time.
  if (!hook::hooksDisabled() && firstPassDone()) {
    hook::noticeLoadedLibraries();  // a library loaded by the loader's address reaches the watch
    // A round during the first pass looks at the pass's one list instead of reading another.
    findings = codeCensus().newcomers(*firstPassMappings());
  }
  std::vector<MaterialFinding> traces;  // grouped by code, apart from the census's one by one
  findAgentTraces(traces);
  findings.insert(findings.end(), traces.begin(), traces.end());
  for (const MaterialFinding& finding : findings) {
    if (reported.emplace(finding.code, finding.text).second) reportEvent(EVENT_HOOK, finding.code, finding.text.c_str());
  }
}

}  // namespace risk
