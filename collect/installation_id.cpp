#include "collect/installation_id.h"

#include <uuid/uuid.h>

#include "core/risk_sdk.h"
#include "core/stored_names.h"

namespace risk {

std::string randomUuidText() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  // 36 characters plus the terminator.
  char text[37] = {};
  uuid_unparse_lower(uuid, text);
  return text;
}

std::string installationId(RiskSdk& sdk) {
  return sdk.loadOrCreateValue(kInstallationIdName, randomUuidText);
}

}  // namespace risk
