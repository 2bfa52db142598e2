#pragma once
// The memory watch (step 8): first the unpacking tools, then the watch over the memory files.
namespace risk {

// Each unpacking tool once (6, 2 to 4), by the first of its traces found in the material's order:
// entries of the data directory and classes in the runtime (asked with one attachment).
void findUnpackingTools();

}  // namespace risk
