#pragma once
// Replacement of an imported function in every loaded library and in every library loaded later:
// the library's relocation slot for the symbol (its GOT entry, bound through a jump-slot or
// global-data relocation) is pointed at the replacement. The replacement reaches the function it
// replaced through previous(); a slot that another party had replaced before keeps that party's
// function as its previous one, so both run.
#include <cstddef>

#include "hook/status.h"

namespace risk::hook {

// True for a library the replacement must leave alone. Called inside the loader's lock: it must
// not load libraries, look symbols up or install replacements.
using LibraryFilter = bool (*)(const char* path, void* context);

// What one installation did to the libraries loaded at the time.
struct PatchCounts {
  int patched = 0;         // slots pointed at the replacement
  int alreadyPatched = 0;  // slots that held it already
  int unreadable = 0;      // slots or tables that could not be read: left alone
  int failed = 0;          // slots that could not be written, or whose previous function is unknown
};

// Replaces `symbol` (a text that lives as long as the process) with `replacement` in every loaded
// library but the one holding this layer and those `skip` names, and in every library loaded from
// now on (where the library monitor is unavailable, Android 7.x, in those loaded now only).
// Installing the same pair again changes nothing; another function for a symbol already replaced,
// or a function that replaces another symbol, is a Conflict. Replacements stay until the process
// ends. Any thread may call it.
Status replaceImport(const char* symbol, void* replacement, LibraryFilter skip = nullptr,
                     void* skipContext = nullptr, PatchCounts* counts = nullptr);

struct ImportReplacement {
  const char* symbol;
  void* replacement;
};

// The same for several replacements with one pass over the loaded libraries: statuses[i] tells
// how replacements[i] went (Disabled for all while hooks are off).
void replaceImports(const ImportReplacement* replacements, size_t count, Status* statuses,
                    LibraryFilter skip = nullptr, void* skipContext = nullptr, PatchCounts* counts = nullptr);

// The function that a call of `replacement` returning to `returnAddress` would have reached
// without it: null only for a function that is not an installed replacement. Takes no lock
// unless another party had replaced the symbol somewhere first, and allocates nothing. A tail
// call through the PLT passes its own caller's return address on, so such a call gets the
// previous function of that caller's library.
void* previousFunction(const void* replacement, const void* returnAddress);

// In a replacement: previous(&myGetpid, __builtin_return_address(0))().
template <typename Function>
Function previous(Function replacement, const void* returnAddress) {
  return reinterpret_cast<Function>(
      previousFunction(reinterpret_cast<const void*>(replacement), returnAddress));
}

}  // namespace risk::hook
