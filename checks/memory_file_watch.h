#pragma once
// The watch over this process's memory files: /proc/self/mem and pagemap and every thread's
// task/<tid>/mem and pagemap, through the kernel's file-event notification (inotify), for another
// party opening or reading them. The kernel's event does not say who opened a file; this
// process's own opens are announced to the watch (own_memory_opens.h) and each takes one open
// event; any other open is reported. A read counts as this process's while it holds a descriptor
// on the file whose open it saw (opens seen less closes seen); a read with none held comes from a
// descriptor opened before the watch began, and is reported. Where the announcements cannot be
// installed, an open counts as this process's while one of its descriptors is open on the file.
//
// No inotify watch sees a read of this process's memory through process_vm_readv (or ptrace's
// peeks): those go to the memory without opening a file; the debugger watch's tracer scan sees a
// ptrace attachment, nothing sees process_vm_readv.
#include <chrono>
#include <cstddef>

namespace risk {

// How often the second thread brings the watch up to date with the process's threads.
constexpr auto kThreadListPeriod = std::chrono::seconds(1);
// Watches at most this many files: the process's two and two per thread. When a new thread
// finds the list full, the thread watched the longest gives up its files: the newest threads
// stay watched (an injected reader's target, or its own thread, is usually a late one).
constexpr size_t kMaxWatchedFiles = 256;
// After this process's own access, the watch waits this long before it reads events again, so
// that a process reading its own memory files costs little.
constexpr auto kOwnAccessPause = std::chrono::milliseconds(100);
// An announced open whose event has not come within this long no longer counts.
constexpr auto kOwnOpenLifetime = std::chrono::seconds(1);
// Name in the coverage record.
constexpr char kMemoryFilesCoverage[] = "memory.files";

// Runs the watch on the calling thread and starts the second thread; returns after reporting
// the first access (6, 1), or when the watch cannot go on. Once per process.
void watchMemoryFiles();

}  // namespace risk
