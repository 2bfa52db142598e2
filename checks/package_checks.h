#pragma once
// The package file's checks. They run on the thread that creates the SDK, so each costs a few
// system calls and never waits.
#include <string>

namespace risk {

// Reports (4, 0) when the regular file at `packagePath` does not start with a zip local header;
// a file that cannot be read counts as fine.
void checkPackageHeaderOf(const std::string& packagePath);

// Reports (9, 9) when this process could delete the file at `packagePath`, judged from the
// permissions of its directory; nothing is deleted, created or renamed.
void checkPackageRemovabilityOf(const std::string& packagePath);

}  // namespace risk
