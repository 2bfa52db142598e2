#pragma once
// The library-and-class scan (step 3), in its two halves. On the creating thread, quick and
// local: the marker files and the hooking libraries loaded outside the system partitions (not
// under binary translation, where the hook layer is off). On a one-pass thread of its own, since
// each would stall the host's creation: the Java side, attached once (the analysis tools'
// packages, a binder call each on a device and asked only when the host allows package queries;
// the bridge classes, an exception per miss), and the mappings (thousands of lines in an app
// process). Each half reports one event per code, its text naming what was found.

namespace risk {

void scanFilesAndLibraries();
void scanJavaAndMappings();

}  // namespace risk
