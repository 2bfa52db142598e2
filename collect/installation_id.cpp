#include "collect/installation_id.h"

#include <uuid/uuid.h>

#include "core/risk_sdk.h"

namespace risk {

const char kInstallationIdEntry[] = "23cc1e124d85f44833fc3ecd256ae856";

std::string randomUuidText() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  char text[37] = {};
  uuid_unparse_lower(uuid, text);
  return text;
}

std::string installationId(RiskSdk& sdk) {
  std::string id = sdk.getValue(kInstallationIdEntry);
  if (!id.empty()) return id;
  id = randomUuidText();
  sdk.setValue(kInstallationIdEntry, id);
  return id;
}

}  // namespace risk
