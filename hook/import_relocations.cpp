/*
 * Walks an image's three relocation tables as one stream and passes on the entries that bind a
 * named symbol. next filters what nextFromTables yields; the position lives in the object, so a
 * second walk needs a new ImportRelocations.
 */
#include "hook/import_relocations.h"

#include "hook/machine.h"

namespace risk::hook {
namespace {

bool bindsSymbol(const ElfW(Rela)& relocation) {
  const uint32_t type = ELF64_R_TYPE(relocation.r_info);
  // Symbol index 0 is ELF's null symbol, which names nothing.
  return ELF64_R_SYM(relocation.r_info) != 0 &&
         (type == kJumpSlotRelocation || type == kGlobalDataRelocation);
}

}  // namespace

ImportRelocations::ImportRelocations(const ElfImage& image)
    : image_(image), packed_(image.packedRelocations, image.packedSize) {}

bool ImportRelocations::nextFromTables(ElfW(Rela)& relocation) {
  if (pltIndex_ < image_.pltRelocationCount) {
    relocation = image_.pltRelocations[pltIndex_++];
    return true;
  }
  if (plainIndex_ < image_.relocationCount) {
    relocation = image_.relocations[plainIndex_++];
    return true;
  }
  return image_.packedRelocations != nullptr && packed_.next(relocation);
}

bool ImportRelocations::next(ElfW(Rela)& relocation) {
  while (nextFromTables(relocation)) {
    if (bindsSymbol(relocation)) return true;
  }
  return false;
}

}  // namespace risk::hook
