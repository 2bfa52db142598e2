#pragma once
// The steps of the start sequence, each a check of its own file. Steps on the calling thread
// return quickly; the others are thread bodies.
namespace risk {

// Step 1, calling thread: installs the injection watch.
void installInjectionWatch();
// Step 2, root thread (one pass): root checks; may start the root watcher.
void runRootChecks();
// Step 3, calling thread: arms the injection watch, scans files and libraries, and leaves the
// Java side (packages, classes) and the mappings to a one-pass thread of its own.
void runLibraryAndClassScan();
// Step 4, emulator thread (one pass).
void runEmulatorChecks();
// Step 5, identity thread (one pass): the process's user, then the private local socket,
// served on a thread of its own.
void runIdentityChecks();
// In a child just forked, which has no thread to serve it: closes the listening socket, so that
// once this process ends later instances find the name free.
void closeInstanceSocketInForkedChild();
// Step 6, calling thread: the package file's header.
void checkPackageHeader();
// Step 7, debugger thread: watches until it reports a tracer.
void runDebuggerWatch();
// Step 8, memory-watch thread (starts one more): watches until its first report.
void runMemoryWatch();
// Step 9, calling thread: whether the package file could be removed; then the container
// thread (one pass).
void checkPackageRemovability();
void runContainerChecks();

}  // namespace risk
