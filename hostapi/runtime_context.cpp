#include "hostapi/runtime_context.h"

#include <mutex>
#include <utility>

namespace risk {
namespace {

std::mutex recordMutex;
bool recorded = false;  // guarded by recordMutex

RuntimeContext& processContext() {
  // Never destroyed: threads of the library may still read it while the process exits.
  static auto* context = new RuntimeContext();
  return *context;
}

}  // namespace

const RuntimeContext& runtimeContext() { return processContext(); }

bool recordRuntimeContext(RuntimeContext context) {
  std::lock_guard<std::mutex> lock(recordMutex);
  if (recorded) return false;
  processContext() = std::move(context);
  recorded = true;
  return true;
}

}  // namespace risk
