#pragma once
// The installation identifier: kept in the local store, made once as a random UUID.
#include <string>

namespace risk {

class RiskSdk;

// The stored identifier, or a new version-4 UUID that is stored first.
std::string installationId(RiskSdk& sdk);

// A random UUID in lower-case text form.
std::string randomUuidText();

}  // namespace risk
