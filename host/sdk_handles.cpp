#include "host/sdk_handles.h"

#include <atomic>
#include <mutex>
#include <set>

namespace risk {
namespace {

std::mutex handlesMutex;
// The latest handle given out, checked without the lock: a process makes one SDK object, and a
// handle once given out stays valid for the process's life.
std::atomic<jlong> latestHandle{0};

std::set<jlong>& issuedHandles() {
  static auto* handles = new std::set<jlong>();  // lives as long as the objects it names
  return *handles;
}

}  // namespace

jlong rememberSdkHandle(AndroidRiskSdk* sdk) {
  const auto handle = static_cast<jlong>(reinterpret_cast<intptr_t>(sdk));
  std::lock_guard<std::mutex> lock(handlesMutex);
  issuedHandles().insert(handle);
  latestHandle.store(handle, std::memory_order_release);
  return handle;
}

AndroidRiskSdk* sdkFromHandle(jlong handle) {
  if (handle == 0) return nullptr;
  if (handle != latestHandle.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(handlesMutex);
    if (issuedHandles().count(handle) == 0) return nullptr;
  }
  return reinterpret_cast<AndroidRiskSdk*>(static_cast<intptr_t>(handle));
}

}  // namespace risk
