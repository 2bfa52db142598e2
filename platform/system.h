#pragma once
// Process facilities that differ between Android and the Linux stand-in.

namespace risk::platform {

// The system page size in bytes.
long pageSize();

// Marks the process dumpable (prctl PR_SET_DUMPABLE 1). Returns true on success.
bool markDumpable();

// Prepares the PLT-hook kit's signal guard (resolves the C library's signal-action and
// signal-mask calls). The checks that install hooks give it work; until then it is a no-op.
void initHookSignalGuard();

// ABI name written in the load banner.
const char* abiName();

}  // namespace risk::platform
