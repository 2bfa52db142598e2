#pragma once
// The libraries loaded in this process, and whether an address is code of one of them.
#include <vector>

#include "hook/library_monitor.h"

namespace risk::hook {

// Every loaded library (the main program and the vDSO included), in the loader's order.
std::vector<LoadedLibrary> loadedLibraries();

// True when `address` lies in an executable segment of a loaded library: false for anonymous
// executable memory. Once the monitor runs, answered from its table (a shared lock, a binary
// search); otherwise, or for an address the table does not hold, from the loader's list.
bool inLibraryCode(const void* address);

}  // namespace risk::hook
