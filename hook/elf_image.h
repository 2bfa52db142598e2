#pragma once
// One loaded library as its program headers and dynamic section describe it: its loaded span and
// where its symbol, string and relocation tables lie. A table is used only once it is known to lie
// inside a loaded segment and to be readable.
#include <link.h>

#include <cstddef>
#include <cstdint>

namespace risk::hook {

struct AddressRange {
  uintptr_t start = 0;
  uintptr_t end = 0;  // one past the last byte
  bool contains(uintptr_t address) const { return address >= start && address < end; }
  bool overlaps(const AddressRange& other) const { return start < other.end && other.start < end; }
};

struct ElfImage {
  const char* path = "";
  uintptr_t bias = 0;  // what the loader added to every address of the file
  const ElfW(Phdr)* segments = nullptr;
  size_t segmentCount = 0;
  AddressRange span;   // from the lowest to the highest loaded byte
  AddressRange relro;  // made read-only by the loader once relocated
  const ElfW(Sym)* symbols = nullptr;
  const char* strings = nullptr;
  size_t stringsSize = 0;
  const ElfW(Rela)* pltRelocations = nullptr;  // DT_JMPREL
  size_t pltRelocationCount = 0;
  const ElfW(Rela)* relocations = nullptr;  // DT_RELA, past its leading relative relocations
  size_t relocationCount = 0;
  const uint8_t* packedRelocations = nullptr;  // DT_ANDROID_RELA
  size_t packedSize = 0;
  // DT_GNU_HASH: the symbols from `ownSymbolsFrom` on are the library's own exported definitions,
  // each one set in the Bloom filter. No filter when the table is missing or does not fit.
  const ElfW(Addr)* bloom = nullptr;
  size_t bloomWords = 0;
  uint32_t bloomShift = 0;
  size_t ownSymbolsFrom = 0;
};

enum class ImageStatus : int { Ok = 0, Unreadable, NoTables, Malformed };

// Path, bias, span and RELRO from the program headers; false when there are none.
bool readSegments(const dl_phdr_info& info, ElfImage& image);

// The symbol, string and relocation tables from the dynamic section (after readSegments).
ImageStatus readDynamicTables(ElfImage& image);

// Writes up to `capacity` of the image's executable segments, in address order; returns how many.
size_t codeRanges(const ElfImage& image, AddressRange* ranges, size_t capacity);
bool inCodeSegment(const ElfImage& image, uintptr_t address);

// The protection the loader gave the page holding `address` (PROT_*), or -1 when no loaded
// segment holds it. A page wholly inside RELRO counts as read-only.
int loaderProtection(const ElfImage& image, uintptr_t address, size_t pageSize);

// False when the library surely exports no symbol of that name (its GNU hash Bloom filter says
// so); true when it may, or when it has no such filter.
bool mayExport(const ElfImage& image, const char* name);

// True when symbols [0, count) lie in a loaded segment and can be read.
bool symbolsReadable(const ElfImage& image, size_t count);

// The name of symbol `index` when it can be a function and its name lies in the string table;
// null otherwise. The symbols up to `index` must have passed symbolsReadable.
const char* functionSymbolName(const ElfImage& image, size_t index);

}  // namespace risk::hook
