#pragma once
// The relocations of a library that bind a slot to a symbol by name: jump slots (calls through
// the PLT) and global-data entries (functions whose address is taken or that are called without
// the PLT), read from the PLT table, the plain table and the packed table in turn.
#include <link.h>

#include "hook/elf_image.h"
#include "hook/packed_relocations.h"

namespace risk::hook {

class ImportRelocations {
 public:
  explicit ImportRelocations(const ElfImage& image);

  // The next such relocation; false after the last one.
  bool next(ElfW(Rela)& relocation);

 private:
  bool nextFromTables(ElfW(Rela)& relocation);

  const ElfImage& image_;
  size_t pltIndex_ = 0;
  size_t plainIndex_ = 0;
  PackedRelocations packed_;
};

}  // namespace risk::hook
