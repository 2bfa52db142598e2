#pragma once
// The injection watch (step 1): replacements of pthread_create and the library monitor's
// observer, installed through the hook layer. Once armed (step 3) it reports (5, 38) once per
// foreign region (the mapping holding a thread's start routine, when that lies in no library's
// code and is not installed code) and for a library that is not installed code
// (platform::isInstalledCode: the places where the system installs code, and the application's
// own directories, by their real paths).

namespace risk {

// Sets injectionArmed; from now on the watch reports. It goes back only in a forked child.
void armInjectionWatch();
// In a child just forked, which runs no checks: its replacements only pass the calls on.
void disarmInjectionWatch();
bool injectionArmed();

// Whether the watch's replacements are in place (false under binary translation, or when the
// hook layer refused them).
bool injectionWatchInstalled();

// True for a library the watch reports: not installed code, the application's own directories
// taken from the recorded runtime context (resolved at the first question, which step 1 asks).
bool injectedLibraryPath(const char* path);

}  // namespace risk
