#pragma once
// The injection watch (step 1): replacements of pthread_create and the library monitor's
// observer, installed through the hook layer. Once armed (step 3) it reports (5, 38) for a
// thread whose start routine lies in no library's code and for a library loaded from outside the
// system partitions and the application's own directories.

namespace risk {

// Sets injectionArmed; from now on the watch reports. It goes back only in a forked child.
void armInjectionWatch();
// In a child just forked, which runs no checks: its replacements only pass the calls on.
void disarmInjectionWatch();
bool injectionArmed();

// Whether the watch's replacements are in place (false under binary translation, or when the
// hook layer refused them).
bool injectionWatchInstalled();

// True for a library the watch reports: loaded from outside the system partitions and the
// application's own directories (the recorded runtime context).
bool injectedLibraryPath(const char* path);

}  // namespace risk
