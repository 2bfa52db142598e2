#pragma once
// The read-mostly tables that replacements and code queries consult while passes of the monitor
// update them: the code ranges of the loaded libraries, and the previous functions that differ,
// for some library, from a replacement's common previous function. Readers share a lock that a
// pass holds alone for a moment; a replacement without such differences takes no lock at all.
#include <cstdint>
#include <vector>

#include "hook/elf_image.h"

namespace risk::hook::table {

constexpr int kMaxEntries = 16;

// The executable segments of every loaded library, sorted by address.
void setCodeRanges(std::vector<AddressRange> ranges);
bool inKnownCode(uintptr_t address);

// Calls of replacement `entry` made from library `library` (loaded over `span`) go to `previous`.
void addOverride(int entry, uint64_t library, AddressRange span, void* previous);
// Drops what a library that is gone left behind.
void forgetLibrary(uint64_t library);
// Drops whatever lies over a newly loaded library: it belonged to one that was unloaded.
void forgetOverlapping(AddressRange span);
// The previous function of `entry` for a call made from `address`, or null for the common one.
void* overrideFor(int entry, uintptr_t address);

// Around fork: the tables' lock is held across it, so that no reader or writer is inside them
// then, and the child starts with it free.
void holdForFork();
void releaseInParent();
void releaseInChild();

}  // namespace risk::hook::table
