#pragma once
// Where the store's copies live: the host application's package name, which scopes every
// entry, and `baseDirectory`, the process-wide directory of the store files.
#include <string>

namespace risk {

struct StoreSite {
  std::string packageName;
  std::string dataDirectory;  // empty when unknown
};

// Assigns the host application's package name to `out`, reusing its storage ("" before the
// runtime context is set up).
void copyStorePackageName(std::string& out);

// The process-wide `baseDirectory`: taken from the data directory on first use once that is
// known, never changed afterwards. Empty while the data directory is unknown.
std::string baseDirectory();

// C++ tests only: the store reads `site` instead of the runtime context, and `baseDirectory`
// starts afresh. Null restores the runtime context. `site` must outlive its use.
void substituteStoreSiteForTesting(const StoreSite* site);

}  // namespace risk
