#pragma once
// Inline hooks on the functions the checks and the hook layer rely on: the first bytes of each
// function of the material's table, in memory, against the bytes at the same offset of the file
// it is mapped from, read through the direct system calls; the mappings are the first pass's
// view. Read on the scan's one-pass thread; the caller skips it under binary translation, where
// the translator's copy of the code is what runs.
#include <string>
#include <vector>

namespace risk {

// One text per patched function: "NAME of LIBRARY jumps into MAPPING" (the mapping its first
// jump lands in), or "NAME of LIBRARY differs from its file" when the bytes start with no jump
// the decoder knows.
std::vector<std::string> patchedFunctions();

}  // namespace risk
