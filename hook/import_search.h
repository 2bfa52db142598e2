#pragma once
// Finding, in the libraries of one pass, the import relocations that bind a slot to one of the
// names being replaced. The reading goes in steps (the dynamic section; the relocation tables and
// the hash header; the Bloom filter's words; the symbols the relocations use; their names), and
// before each step the pages it is about to read are asked about for all the libraries together:
// one question to the kernel per step, and only for the pages read.
#include <link.h>

#include <cstdint>
#include <vector>

#include "hook/elf_image.h"

namespace risk::hook {

struct ImportMatch {
  ElfW(Rela) relocation;
  int name;  // which of the names searched for
};

struct ImportSearch {
  ElfImage image;       // its segments read
  uint32_t wanted = 0;  // bit i set: names[i] is searched for in this library
  ImageStatus status = ImageStatus::Ok;
  std::vector<ImportMatch> matches;  // in table order
};

constexpr int kMaxSearchedNames = 32;

// Searches each library for the names wanted there (at most kMaxSearchedNames). A library whose
// tables cannot be read, or are broken, keeps that status and no matches.
void searchImports(std::vector<ImportSearch>& searches, const char* const* names, int nameCount);

}  // namespace risk::hook
