#pragma once
// The memory watch (step 8): first the unpacking tools, then the watch over the memory files.
namespace risk {

// Each unpacking tool once (6, 2 to 4), by the first of its traces found: an entry of the data
// directory, else a class in the runtime (asked with one attachment to the host).
void findUnpackingTools();

}  // namespace risk
