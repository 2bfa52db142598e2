#pragma once
// Process-wide facts about the host application, recorded once when the SDK is created.
#include <string>

namespace risk {

struct RuntimeContext {
  std::string packageName;
  std::string packagePath;    // package archive; empty when unknown
  std::string dataDirectory;  // empty when unknown
};

// The recorded context; empty fields before it is recorded.
const RuntimeContext& runtimeContext();

// Records the context; only the first call of a process takes effect (false for later ones).
bool recordRuntimeContext(RuntimeContext context);

}  // namespace risk
