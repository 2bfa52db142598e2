#include "platform/system.h"

#include <sys/prctl.h>
#include <unistd.h>

namespace risk::platform {

long pageSize() { return ::sysconf(_SC_PAGESIZE); }

bool markDumpable() { return ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0; }

// Nothing to prepare: see the header.
void initHookSignalGuard() {}

// The library ships for arm64-v8a only; the banner names that ABI on every build.
const char* abiName() { return "arm64-v8a"; }

}  // namespace risk::platform
