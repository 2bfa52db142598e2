#pragma once
// Process facilities that differ between Android and the Linux stand-in.

namespace risk::platform {

// The system page size in bytes.
long pageSize();

// Marks the process dumpable (prctl PR_SET_DUMPABLE 1). Returns true on success.
bool markDumpable();

// The load-time step that prepares the hook layer's guard against faults. The layer reads no
// memory before the kernel has said it can (hook/readable_memory.h), so it installs no signal
// handler and there is nothing to prepare; an Android build that puts a kit with a SIGSEGV guard
// behind the layer initialises that guard here.
void initHookSignalGuard();

// ABI name written in the load banner.
const char* abiName();

}  // namespace risk::platform
