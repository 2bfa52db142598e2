#pragma once
// This process's own opens of its memory files, announced to the memory watch before the kernel
// sees them. inotify does not say who opened a file, so the watch cannot tell this process's
// opens from another party's by itself: replacements of the C library's open calls in every
// library count each open of /proc/self/mem, pagemap, thread-self and task/TID/... (also by this
// process's id) as a credit just before it is made, and the watch takes one credit per open
// event. What they cannot see: an open by a raw system call (no C library function involved),
// one relative to a directory descriptor, and a descriptor opened before they were installed; an
// open of another party during this process's own, between its credit and its event, passes as
// this process's.
#include <sys/types.h>

#include <cstdint>

namespace risk {

// Installs the replacements (once per process); false where the hook layer cannot (switched
// off under binary translation, or failed).
bool announceOwnMemoryOpens();
bool ownMemoryOpensAnnounced();

// One credit for an open event of a watched file: true when an own open was announced and its
// credit not taken yet. Credits announced before `staleBeforeMs` (monotonic) are dropped first,
// so that events the kernel merged leave no credit for a later open of another party.
bool takeOwnOpen(int64_t staleBeforeMs);

// True when the path names one of the memory files of process `pid`, as the watch watches them.
bool namesOwnMemoryFile(const char* path, pid_t pid);

// The count of own opens announced, for tests.
uint64_t ownOpensAnnounced();

}  // namespace risk
