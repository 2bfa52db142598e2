// Actions that describe the host application and the SDK itself.
#include <cstdio>

#include "collect/action_output.h"
#include "collect/actions.h"
#include "collect/host_answers.h"
#include "collect/installation_id.h"
#include "core/risk_app.h"
#include "core/risk_sdk.h"
#include "hostapi/privacy_flags.h"

namespace risk {

// putValue drops an empty or "null" id, so K58 is then absent rather than blank.
void installationUuid(RiskApp& app, StringMap& output, void*) { putValue(output, "K58", installationId(app.sdk())); }

void sdkVersionInfo(RiskApp& app, StringMap& output, void*) { putValue(output, "K8", app.sdk().sdkVersion); }

void privacyAllowList(RiskApp&, StringMap& output, void*) {
  // The longest 64-bit decimal has 20 characters with its sign, so 32 bytes also hold the
  // terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(privacyFlags()));
  // Assigned directly, so K0000 is present on each run, as "0" when no flag is set.
  output["K0000"] = text;
}

// No key is named here, unlike the actions below that pass one to putHostText.
void appInfo(RiskApp&, StringMap& output, void*) { mergeHostObject(output, HostText::AppInfo); }
void appList(RiskApp&, StringMap& output, void*) { putHostText(output, "K1", HostText::AppList); }
void appSignMd5(RiskApp&, StringMap& output, void*) { putHostText(output, "K7", HostText::SigningDigest); }
void accessibilityList(RiskApp&, StringMap& output, void*) { mergeHostObject(output, HostText::Accessibility); }
void userAgent(RiskApp&, StringMap& output, void*) { putHostText(output, "K100", HostText::UserAgent); }

}  // namespace risk
