// Actions that relay environment-risk findings, and the event history.
#include "collect/action_output.h"
#include "collect/actions.h"
#include "collect/event_facts.h"
#include "collect/host_answers.h"

namespace risk {

void detectFakeLocation(RiskApp&, StringMap& output, void*) { putHostText(output, "K328", HostText::FakeLocation); }

// The host answers with a JSON object here, so its string members become output keys of their own,
// while K328 above holds a whole answer as one value.
void detectSelenium(RiskApp&, StringMap& output, void*) { mergeHostObject(output, HostText::AutomationDriver); }

void riskApp(RiskApp&, StringMap& output, void*) { mergeHostObject(output, HostText::RiskApps); }

void injectFrame(RiskApp& app, StringMap& output, void*) { putValue(output, "K139", joinedFrameworkNames(app)); }

void eventHistory(RiskApp& app, StringMap& output, void*) {
  putValue(output, "K350", eventHistoryJson(app));
  // Risk codes go out as separate keys beside the history, such as K133.
  copyRiskCodes(app, output);
}

}  // namespace risk
