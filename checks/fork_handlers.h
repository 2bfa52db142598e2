#pragma once
// A child forked from the application and not exec'd runs no checks: the watch passes calls on
// without reporting, and the instance socket, which no thread of the child serves, is closed.
// (The hook layer keeps its own state consistent across fork itself.)
namespace risk {

// Registers the child's handler, once per process.
void prepareChecksForForks();

}  // namespace risk
