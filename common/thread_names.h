#pragma once
// The names of the library's lasting threads. The host sees them in its thread lists: the
// kernel's (at most 15 characters) and, once such a thread calls the Java layer, the Java VM's,
// which gets the same name when the thread attaches.
#include <sys/prctl.h>

#include <cstring>

namespace risk {

constexpr char kThreadNamePrefix[] = "risk-";
constexpr char kEventDispatchThreadName[] = "risk-events";
constexpr char kEventFlushThreadName[] = "risk-flush";
constexpr char kRootWatcherThreadName[] = "risk-rootwatch";
constexpr char kDebuggerWatchThreadName[] = "risk-debugwatch";
constexpr char kMemoryWatchThreadName[] = "risk-memwatch";
constexpr char kThreadListKeeperThreadName[] = "risk-memthreads";
constexpr char kInstanceSocketThreadName[] = "risk-instance";

constexpr size_t kMaxThreadNameLength = 15;
static_assert(sizeof kEventDispatchThreadName - 1 <= kMaxThreadNameLength &&
                  sizeof kEventFlushThreadName - 1 <= kMaxThreadNameLength &&
                  sizeof kRootWatcherThreadName - 1 <= kMaxThreadNameLength &&
                  sizeof kDebuggerWatchThreadName - 1 <= kMaxThreadNameLength &&
                  sizeof kMemoryWatchThreadName - 1 <= kMaxThreadNameLength &&
                  sizeof kThreadListKeeperThreadName - 1 <= kMaxThreadNameLength &&
                  sizeof kInstanceSocketThreadName - 1 <= kMaxThreadNameLength,
              "the kernel keeps 15 characters of a thread's name");

// prctl rather than pthread_{set,get}name_np: Android's C library has the latter only from API 26.
inline void nameCurrentThread(const char* name) { prctl(PR_SET_NAME, name, 0, 0, 0); }

// The calling thread's name when it is one of ours, else false.
inline bool currentThreadNameOfOurs(char (&name)[kMaxThreadNameLength + 1]) {
  std::memset(name, 0, sizeof name);
  return prctl(PR_GET_NAME, name, 0, 0, 0) == 0 &&
         std::strncmp(name, kThreadNamePrefix, sizeof kThreadNamePrefix - 1) == 0;
}

}  // namespace risk
