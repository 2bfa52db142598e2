#pragma once
// One loaded library as its program headers and dynamic section describe it: its loaded span and
// where its symbol, string and relocation tables lie. Every table is placed inside a loaded
// segment before it is used; whether its pages can be read is the caller's question, asked before
// each read (hook/import_search.cpp asks them for many libraries at once).
#include <link.h>

#include <cstddef>
#include <cstdint>

#include "hook/readable_memory.h"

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
  uintptr_t symbolsSegmentEnd = 0;  // the end of the loaded segment holding the symbols
  const char* strings = nullptr;
  size_t stringsSize = 0;
  const ElfW(Rela)* pltRelocations = nullptr;  // DT_JMPREL
  size_t pltRelocationCount = 0;
  const ElfW(Rela)* relocations = nullptr;  // DT_RELA, past its leading relative relocations
  size_t relocationCount = 0;
  const uint8_t* packedRelocations = nullptr;  // DT_ANDROID_RELA
  size_t packedSize = 0;
  const uint32_t* hashHeader = nullptr;  // DT_GNU_HASH, when its header lies in the image
  // From that header: the symbols from `ownSymbolsFrom` on are the library's own exported
  // definitions, each one set in the Bloom filter. No filter when the table does not fit.
  const ElfW(Addr)* bloom = nullptr;
  size_t bloomWords = 0;
  uint32_t bloomShift = 0;
  size_t ownSymbolsFrom = 0;
};

enum class ImageStatus : int { Ok = 0, Unreadable, NoTables, Malformed };

// Path, bias, span and RELRO from the program headers; false when there are none.
bool readSegments(const dl_phdr_info& info, ElfImage& image);

// Where the dynamic section lies (after readSegments): NoTables without one, Malformed when it
// is not inside a loaded segment.
ImageStatus dynamicSection(const ElfImage& image, AddressRange& range);

// The symbol, string and relocation tables from the dynamic section, which must be readable: each
// table is placed inside a loaded segment, none is read.
ImageStatus readDynamicTables(ElfImage& image);

// The tables a pass reads whole, the relocation tables and the GNU hash header (after
// readDynamicTables); returns how many ranges it wrote.
constexpr size_t kTablesReadWhole = 4;
size_t tablesReadWhole(const ElfImage& image, MemoryRange (&ranges)[kTablesReadWhole]);

// The Bloom filter from the GNU hash header, which must be readable; left out when it does not fit
// in a loaded segment.
void readBloomFilter(ElfImage& image);

// Writes up to `capacity` of the image's executable segments, in address order; returns how many.
size_t codeRanges(const ElfImage& image, AddressRange* ranges, size_t capacity);
bool inCodeSegment(const ElfImage& image, uintptr_t address);

// The protection the loader gave the page holding `address` (PROT_*), or -1 when no loaded
// segment holds it. A page wholly inside RELRO counts as read-only.
int loaderProtection(const ElfImage& image, uintptr_t address, size_t pageSize);

// The Bloom filter word that mayExport reads for `name`: null without a filter.
const ElfW(Addr)* bloomWordOf(const ElfImage& image, const char* name);

// False when the library surely exports no symbol of that name (its GNU hash Bloom filter says
// so); true when it may, or when it has no such filter. The word must be readable.
bool mayExport(const ElfImage& image, const char* name);

// Symbol `index`'s entry when it lies inside a loaded segment, else null.
const ElfW(Sym)* symbolEntry(const ElfImage& image, size_t index);

// The bytes of the symbol's name that a comparison with a name of `length` characters reads:
// empty when the symbol cannot be a function or its name lies outside the string table.
MemoryRange nameBytes(const ElfImage& image, const ElfW(Sym)& symbol, size_t length);

// True when the symbol can be a function named `name` (of `length` characters), its name lying
// inside the string table; those bytes must be readable.
bool isNamed(const ElfImage& image, const ElfW(Sym)& symbol, const char* name, size_t length);

}  // namespace risk::hook
