#include "host/sdk_handles.h"

#include <mutex>
#include <set>

namespace risk {
namespace {

std::mutex handlesMutex;

std::set<jlong>& issuedHandles() {
  static auto* handles = new std::set<jlong>();  // lives as long as the objects it names
  return *handles;
}

}  // namespace

jlong rememberSdkHandle(AndroidRiskSdk* sdk) {
  const auto handle = static_cast<jlong>(reinterpret_cast<intptr_t>(sdk));
  std::lock_guard<std::mutex> lock(handlesMutex);
  issuedHandles().insert(handle);
  return handle;
}

AndroidRiskSdk* sdkFromHandle(jlong handle) {
  if (handle == 0) return nullptr;
  std::lock_guard<std::mutex> lock(handlesMutex);
  if (issuedHandles().count(handle) == 0) return nullptr;
  return reinterpret_cast<AndroidRiskSdk*>(static_cast<intptr_t>(handle));
}

}  // namespace risk
