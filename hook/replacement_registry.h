#pragma once
// The registry of replacements, as the library monitor's passes use it.
#include <cstdint>
#include <vector>

#include "hook/elf_image.h"
#include "hook/import_replacement.h"

namespace risk::hook::registry {

// Registers a replacement (or finds the same pair registered before: `existed`). `fallback` is
// the previous function of a library whose slot holds the symbol's own definition.
Status add(const char* symbol, void* replacement, LibraryFilter skip, void* skipContext,
           void* fallback, int& index, bool& existed);

// How many replacements are registered; entries [0, count) can be applied.
int count();

// One library's share of a pass: its image (segments read), the name of its own previous
// functions, and the replacements [first, end) it gets.
struct LibraryJob {
  ElfImage image;
  uint64_t library;
  int first;
  int end;
};

// Points each job's slots at its replacements, the tables of all the jobs' libraries read
// together (one readability question per step of the reading). Inside the loader's lock.
void apply(const std::vector<LibraryJob>& jobs, PatchCounts& counts);

}  // namespace risk::hook::registry
