#include "store/store_site.h"

#include <atomic>
#include <mutex>

#include "hostapi/runtime_context.h"

namespace risk {
namespace {

// Guards the base directory; a leaf lock, held only to copy or set it.
std::mutex siteMutex;
// Never destroyed: store calls on other threads may still run while the process exits.
std::string& baseDirectoryText = *new std::string();
// Read without the lock: every store call reads the package name.
std::atomic<const StoreSite*> substituteSite{nullptr};

std::string dataDirectoryLocked() {
  if (const StoreSite* site = substituteSite.load(std::memory_order_acquire)) return site->dataDirectory;
  return runtimeContext().dataDirectory;
}

}  // namespace

void copyStorePackageName(std::string& out) {
  const StoreSite* site = substituteSite.load(std::memory_order_acquire);
  out = site != nullptr ? site->packageName : runtimeContext().packageName;
}

std::string baseDirectory() {
  std::lock_guard<std::mutex> lock(siteMutex);
  if (baseDirectoryText.empty()) baseDirectoryText = dataDirectoryLocked();
  return baseDirectoryText;
}

void substituteStoreSiteForTesting(const StoreSite* site) {
  std::lock_guard<std::mutex> lock(siteMutex);
  substituteSite.store(site, std::memory_order_release);
  baseDirectoryText.clear();
}

}  // namespace risk
