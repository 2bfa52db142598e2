#include "situation/situation.h"

namespace risk {

// Situation snapshots are not built yet: the native gives its empty result.
std::string sealSnapshot(RiskApp&, const StringMap&, const std::string&) { return {}; }

}  // namespace risk
