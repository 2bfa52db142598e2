#pragma once
// The watch over this process's memory files: /proc/self/mem, /proc/self/pagemap and every
// thread's task/<tid>/mem, through the kernel's file-event notification (inotify), for another
// party opening or reading them. The kernel's event does not say who opened the file: an access
// while this process holds the file open is taken as its own and passes (the watch itself never
// opens them: a watch is added by path); any other is reported.
#include <chrono>
#include <cstddef>

namespace risk {

// How often the second thread brings the watch up to date with the process's threads.
constexpr auto kThreadListPeriod = std::chrono::seconds(1);
// Watches at most this many files; threads beyond it stay unwatched.
constexpr size_t kMaxWatchedFiles = 256;
// After this process's own access, the watch waits this long before it reads events again, so
// that a process reading its own memory files costs little.
constexpr auto kOwnAccessPause = std::chrono::milliseconds(100);

// Runs the watch on the calling thread and starts the second thread; returns after reporting
// the first access (6, 1), or when the watch cannot go on. Once per process.
void watchMemoryFiles();

}  // namespace risk
