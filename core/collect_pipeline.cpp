// RiskSdk::collect: every registered action, one after another, each on its own thread.
#include <cstdio>
#include <set>
#include <string>

#include "core/action_runner.h"
#include "core/skip_list.h"
#include "common/wall_clock.h"
#include "core/options.h"
#include "core/risk_sdk.h"
#include "platform/log.h"

namespace risk {

CollectReport RiskSdk::collect(RiskApp& app, const StringMap& parameters, StringMap& output) {
  const std::set<std::string> skipped = decodeSkipList(blackListText(parameters));
  const int64_t start = wallClockMs();
  const int limitMs = collectTimeoutMs(parameters);
  LOGW("async collect timeout: %d", limitMs);
  std::string timedOut;
  CollectReport report;
  for (const ActionEntry& entry : actions().entries()) {
    if (skipped.count(entry.name) != 0) continue;
    const ActionRun run = runActionWithinLimit(entry, app, output, limitMs);
    if (run == ActionRun::NotStarted) {
      LOGW("action '%s' could not start", entry.name.c_str());
      ++report.notStarted;
      continue;
    }
    ++report.ran;
    if (run == ActionRun::Late) {
      LOGW("action '%s' timed out %d", entry.name.c_str(), limitMs);
      timedOut += entry.name;
      timedOut += ',';
    }
  }
  char duration[32];
  std::snprintf(duration, sizeof duration, "%lld", static_cast<long long>(wallClockMs() - start));
  output["K300"] = duration;
  output["K450"] = timedOut;
  for (const auto& [key, value] : parameters) {
    if (!isSettingKey(key)) output["user_" + key] = value;
  }
  return report;
}

}  // namespace risk
