#include "situation/report_pass.h"

#include <memory>

#include "common/wall_clock.h"
#include "core/options.h"
#include "core/risk_app.h"
#include "core/token_flow.h"
#include "crypto/cipher_scheme.h"
#include "platform/log.h"
#include "situation/report_bookkeeping.h"

namespace risk {
namespace {

constexpr const char* kSituationPath = "/udid/sa-m";

// The document, or "" when it could not be built: the report is sent all the same.
// `attemptedAt` is when it was read, after the token.
std::string reportDocument(RiskApp& app, const StringMap& parameters, int64_t& attemptedAt) {
  attemptedAt = 0;
  try {
    const TokenRecord token = obtainToken(app, parameters, true);
    attemptedAt = wallClockMs();
    return app.situationText(token);
  } catch (...) {
    if (attemptedAt == 0) attemptedAt = wallClockMs();
    return {};
  }
}

}  // namespace

std::string situationUrl(const StringMap& parameters, const std::string& defaultBase) {
  return addressSetting(parameters, "KEY_SITUATION_URL", defaultBase, kSituationPath);
}

void runSituationReport(RiskApp& app, const StringMap& parameters) {
  int64_t attemptedAt = 0;
  const std::string text = reportDocument(app, parameters, attemptedAt);
  if (text.empty()) LOGW("QVSituation request_str empty");  // fixed text

  const std::unique_ptr<CipherScheme> scheme = schemeFor(parameters, app.appKey());
  ByteString answer;
  if (exchange(app, situationUrl(parameters, RISK_SERVER_BASE_URL), text, *scheme, answer) != 0) answer.clear();

  app.setAppValue(kSituationUpTimeName, std::to_string(attemptedAt));
  app.setAppValue(kSituationErrorCountName,
                  nextErrorCount(app.getAppValue(kSituationErrorCountName), !answer.empty()));
  app.deliverSituation(answer);
}

}  // namespace risk
