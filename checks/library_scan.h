#pragma once
// The library-and-class scan (step 3), in its two halves. On the creating thread: the marker
// files, the hooking libraries loaded outside the system partitions (not under binary
// translation, where the hook layer is off) and the bridge classes. On a one-pass thread of its
// own, since each is slow on a device (a binder call per package, thousands of mappings): the
// analysis tools' packages (only when the host allows package queries) and the mappings.
// Each half reports one event per code, its text naming what was found.

namespace risk {

void scanLibrariesAndClasses();
void scanPackagesAndMappings();

}  // namespace risk
