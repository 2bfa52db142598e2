#pragma once
// The library monitor's work as the rest of the layer starts it.
#include "hook/import_replacement.h"

namespace risk::hook {

// Replaces the loader's entry points in every library, once per process. Unavailable where this
// system offers none the monitor can use.
Status startLibraryMonitor();

// The same without the pass: `registeredNow` tells that this call registered the entry points,
// so that the caller's pass must follow (it gives every library all replacements registered).
Status registerLibraryMonitor(bool& registeredNow);

// One pass over the loaded libraries: a library not seen before gets every replacement and is
// reported to the observers; every other library gets replacements [freshFirst, freshEnd).
void runPass(int freshFirst, int freshEnd, PatchCounts& counts);

// After a loader call that succeeded: a pass, errno kept, nothing thrown at the loader's caller.
void noteLoaderChange() noexcept;

}  // namespace risk::hook
