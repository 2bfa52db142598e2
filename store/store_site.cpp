#include "store/store_site.h"

#include <mutex>

#include "core/runtime_context.h"

namespace risk {
namespace {

// Guards the two globals below; a leaf lock, held only to copy or set them.
std::mutex siteMutex;
// Never destroyed: store calls on other threads may still run while the process exits.
std::string& baseDirectoryText = *new std::string();
const StoreSite* substituteSite = nullptr;

std::string dataDirectoryLocked() {
  if (substituteSite != nullptr) return substituteSite->dataDirectory;
  return runtimeContext().dataDirectory;
}

}  // namespace

void copyStorePackageName(std::string& out) {
  std::lock_guard<std::mutex> lock(siteMutex);
  out = substituteSite != nullptr ? substituteSite->packageName : runtimeContext().packageName;
}

std::string baseDirectory() {
  std::lock_guard<std::mutex> lock(siteMutex);
  if (baseDirectoryText.empty()) baseDirectoryText = dataDirectoryLocked();
  return baseDirectoryText;
}

void substituteStoreSiteForTesting(const StoreSite* site) {
  std::lock_guard<std::mutex> lock(siteMutex);
  substituteSite = site;
  baseDirectoryText.clear();
}

}  // namespace risk
