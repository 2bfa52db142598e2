#pragma once
// The registry of replacements, as the library monitor's passes use it.
#include <cstdint>

#include "hook/elf_image.h"
#include "hook/import_replacement.h"

namespace risk::hook::registry {

// Registers a replacement (or finds the same pair registered before: `existed`). `fallback` is
// the previous function of a library whose slot holds the symbol's own definition.
Status add(const char* symbol, void* replacement, LibraryFilter skip, void* skipContext,
           void* fallback, int& index, bool& existed);

// How many replacements are registered; entries [0, count) can be applied.
int count();

// Points the slots of an image (its segments read) for replacements [first, end) at them.
// `library` names the image for its own previous functions.
void apply(ElfImage image, uint64_t library, int first, int end, PatchCounts& counts);

}  // namespace risk::hook::registry
