#include "hook/elf_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>


namespace risk::hook {
namespace {

// Android's packed relocation tags (DT_LOOS + 4 and + 5).
constexpr ElfW(Sxword) kAndroidRela = 0x60000011;
constexpr ElfW(Sxword) kAndroidRelaSize = 0x60000012;

constexpr size_t kHashHeaderSize = 4 * sizeof(uint32_t);
constexpr uint32_t kBloomWordBits = 8 * sizeof(ElfW(Addr));

struct DynamicValues {
  ElfW(Addr) symbols = 0, strings = 0, pltRelocations = 0, relocations = 0, packed = 0, gnuHash = 0;
  ElfW(Xword) stringsSize = 0, pltRelocationsSize = 0, relocationsSize = 0, packedSize = 0;
  ElfW(Xword) relativeCount = 0;
  ElfW(Xword) symbolEntry = sizeof(ElfW(Sym)), relaEntry = sizeof(ElfW(Rela));
  ElfW(Xword) pltKind = DT_RELA;
};

// Each sum is checked before it is made, so a header near the top of the address space gives false
// and not a wrapped range. On false the range may be half written.
bool rangeOf(uintptr_t bias, const ElfW(Phdr)& segment, AddressRange& range) {
  if (segment.p_vaddr > UINTPTR_MAX - bias) return false;
  range.start = bias + segment.p_vaddr;
  if (segment.p_memsz > UINTPTR_MAX - range.start) return false;
  range.end = range.start + segment.p_memsz;
  return true;
}

const ElfW(Phdr)* loadSegmentHolding(const ElfImage& image, uintptr_t address, size_t size) {
  for (size_t i = 0; i < image.segmentCount; ++i) {
    const ElfW(Phdr)& segment = image.segments[i];
    AddressRange range;
    if (segment.p_type != PT_LOAD || !rangeOf(image.bias, segment, range)) continue;
    // Compares with the room left, because address + size could wrap. In a segment from 0x1000 to
    // 0x3000, address 0x2ff0 has 0x10 bytes left, so a size of 0x18 is refused. A table must fit
    // in one segment, even if the next one adjoins it.
    if (range.contains(address) && size <= range.end - address) return &segment;
  }
  return nullptr;
}

// glibc rewrites the dynamic section's addresses to absolute ones, bionic leaves them relative
// to the file: either form is accepted when it lands inside the image.
uintptr_t resolve(const ElfImage& image, ElfW(Addr) value) {
  if (value == 0) return 0;
  // With bias 0x7000000000, both 0x7000000300 and 0x300 resolve to 0x7000000300. A value outside
  // the span in both forms ends as 0, which callers treat as no address.
  if (image.span.contains(value)) return value;
  if (value <= UINTPTR_MAX - image.bias && image.span.contains(image.bias + value)) {
    return image.bias + value;
  }
  return 0;
}

void collect(const ElfW(Dyn)& entry, DynamicValues& values) {
  switch (entry.d_tag) {
    case DT_SYMTAB:
      values.symbols = entry.d_un.d_ptr;
      break;
    case DT_STRTAB:
      values.strings = entry.d_un.d_ptr;
      break;
    case DT_STRSZ:
      values.stringsSize = entry.d_un.d_val;
      break;
    case DT_SYMENT:
      values.symbolEntry = entry.d_un.d_val;
      break;
    case DT_JMPREL:
      values.pltRelocations = entry.d_un.d_ptr;
      break;
    case DT_PLTRELSZ:
      values.pltRelocationsSize = entry.d_un.d_val;
      break;
    case DT_PLTREL:
      values.pltKind = entry.d_un.d_val;
      break;
    case DT_RELA:
      values.relocations = entry.d_un.d_ptr;
      break;
    case DT_RELASZ:
      values.relocationsSize = entry.d_un.d_val;
      break;
    case DT_RELAENT:
      values.relaEntry = entry.d_un.d_val;
      break;
    case DT_RELACOUNT:
      values.relativeCount = entry.d_un.d_val;
      break;
    case DT_GNU_HASH:
      values.gnuHash = entry.d_un.d_ptr;
      break;
    case kAndroidRela:
      values.packed = entry.d_un.d_ptr;
      break;
    case kAndroidRelaSize:
      values.packedSize = entry.d_un.d_val;
      break;
    default:
      break;
  }
}

// Reads the dynamic section up to DT_NULL.
void readDynamicValues(const AddressRange& range, DynamicValues& values) {
  const auto* entries = reinterpret_cast<const ElfW(Dyn)*>(range.start);
  const size_t count = (range.end - range.start) / sizeof(ElfW(Dyn));
  for (size_t e = 0; e < count && entries[e].d_tag != DT_NULL; ++e) collect(entries[e], values);
}

uint32_t gnuHashOf(const char* name) {
  uint32_t hash = 5381;
  for (; *name != '\0'; ++name) hash = hash * 33 + static_cast<unsigned char>(*name);
  return hash;
}

}  // namespace

bool readSegments(const dl_phdr_info& info, ElfImage& image) {
  image.path = info.dlpi_name != nullptr ? info.dlpi_name : "";
  image.bias = info.dlpi_addr;
  image.segments = info.dlpi_phdr;
  image.segmentCount = info.dlpi_phnum;
  // The loader's own view of the library, which it and every unwinder read as they stand.
  if (image.segments == nullptr || image.segmentCount == 0) return false;
  // Starts inverted so that the first PT_LOAD sets both ends; with none, the final comparison
  // fails. Segments at offsets 0 to 0x1000 and 0x2000 to 0x5000 give one span of 0 to 0x5000, gap
  // included, which is why tables are also checked against single segments.
  image.span = {UINTPTR_MAX, 0};
  for (size_t i = 0; i < image.segmentCount; ++i) {
    const ElfW(Phdr)& segment = image.segments[i];
    AddressRange range;
    // Checked before the type is looked at, so an overflowing header of any type rejects the
    // library.
    if (!rangeOf(image.bias, segment, range)) return false;
    if (segment.p_type == PT_GNU_RELRO) image.relro = range;
    if (segment.p_type != PT_LOAD) continue;
    if (range.start < image.span.start) image.span.start = range.start;
    if (range.end > image.span.end) image.span.end = range.end;
  }
  return image.span.start < image.span.end;
}

ImageStatus dynamicSection(const ElfImage& image, AddressRange& range) {
  for (size_t i = 0; i < image.segmentCount; ++i) {
    const ElfW(Phdr)& segment = image.segments[i];
    if (segment.p_type != PT_DYNAMIC) continue;
    if (!rangeOf(image.bias, segment, range) || range.start == range.end ||
        loadSegmentHolding(image, range.start, range.end - range.start) == nullptr) {
      return ImageStatus::Malformed;
    }
    return ImageStatus::Ok;
  }
  return ImageStatus::NoTables;
}

ImageStatus readDynamicTables(ElfImage& image) {
  AddressRange dynamic;
  if (const ImageStatus status = dynamicSection(image, dynamic); status != ImageStatus::Ok) return status;
  DynamicValues values;
  readDynamicValues(dynamic, values);
  if (values.symbols == 0 || values.strings == 0) return ImageStatus::NoTables;
  if (values.symbolEntry != sizeof(ElfW(Sym)) || values.relaEntry != sizeof(ElfW(Rela))) {
    return ImageStatus::Malformed;
  }
  const uintptr_t symbols = resolve(image, values.symbols);
  const uintptr_t strings = resolve(image, values.strings);
  // 64-bit libraries use RELA for their PLT; a REL one has nothing this layer patches.
  const uintptr_t plt = values.pltKind == DT_RELA ? resolve(image, values.pltRelocations) : 0;
  const size_t pltSize = plt != 0 ? values.pltRelocationsSize : 0;
  // The table starts with DT_RELACOUNT relative relocations (the loader relies on it too), which
  // bind no symbol: a large library has tens of thousands of them, read here for nothing.
  uintptr_t relocations = resolve(image, values.relocations);
  size_t relocationsSize = relocations != 0 ? values.relocationsSize : 0;
  const size_t relative = std::min<size_t>(values.relativeCount, relocationsSize / sizeof(ElfW(Rela)));
  relocations += relative * sizeof(ElfW(Rela));
  relocationsSize -= relative * sizeof(ElfW(Rela));
  const uintptr_t packed = resolve(image, values.packed);
  const size_t packedSize = packed != 0 ? values.packedSize : 0;
  uintptr_t gnuHash = resolve(image, values.gnuHash);
  if (gnuHash % alignof(ElfW(Addr)) != 0 || loadSegmentHolding(image, gnuHash, kHashHeaderSize) == nullptr) {
    gnuHash = 0;
  }
  const ElfW(Phdr)* symbolsSegment = symbols != 0 ? loadSegmentHolding(image, symbols, sizeof(ElfW(Sym))) : nullptr;
  if (symbolsSegment == nullptr) return ImageStatus::Malformed;
  const MemoryRange tables[] = {{strings, values.stringsSize}, {plt, pltSize}, {relocations, relocationsSize},
                                {packed, packedSize}};
  for (const MemoryRange& table : tables) {
    if (table.size != 0 && (table.start == 0 || loadSegmentHolding(image, table.start, table.size) == nullptr)) {
      return ImageStatus::Malformed;
    }
  }
  image.symbols = reinterpret_cast<const ElfW(Sym)*>(symbols);
  image.symbolsSegmentEnd = image.bias + symbolsSegment->p_vaddr + symbolsSegment->p_memsz;
  image.strings = reinterpret_cast<const char*>(strings);
  image.stringsSize = values.stringsSize;
  image.pltRelocations = reinterpret_cast<const ElfW(Rela)*>(plt);
  image.pltRelocationCount = pltSize / sizeof(ElfW(Rela));
  image.relocations = reinterpret_cast<const ElfW(Rela)*>(relocations);
  image.relocationCount = relocationsSize / sizeof(ElfW(Rela));
  image.packedRelocations = reinterpret_cast<const uint8_t*>(packed);
  image.packedSize = packedSize;
  image.hashHeader = reinterpret_cast<const uint32_t*>(gnuHash);
  return ImageStatus::Ok;
}

size_t tablesReadWhole(const ElfImage& image, MemoryRange (&ranges)[kTablesReadWhole]) {
  const MemoryRange tables[] = {
      {reinterpret_cast<uintptr_t>(image.pltRelocations), image.pltRelocationCount * sizeof(ElfW(Rela))},
      {reinterpret_cast<uintptr_t>(image.relocations), image.relocationCount * sizeof(ElfW(Rela))},
      {reinterpret_cast<uintptr_t>(image.packedRelocations), image.packedSize},
      {reinterpret_cast<uintptr_t>(image.hashHeader), image.hashHeader != nullptr ? kHashHeaderSize : 0}};
  size_t count = 0;
  for (const MemoryRange& table : tables) {
    if (table.size != 0) ranges[count++] = table;
  }
  return count;
}

void readBloomFilter(ElfImage& image) {
  if (image.hashHeader == nullptr) return;
  const uint32_t symbolOffset = image.hashHeader[1], bloomWords = image.hashHeader[2],
                 bloomShift = image.hashHeader[3];
  const uintptr_t bloom = reinterpret_cast<uintptr_t>(image.hashHeader) + kHashHeaderSize;
  if (bloomWords == 0 || bloomShift >= 8 * sizeof(uint32_t) ||
      bloomWords > (UINTPTR_MAX - bloom) / sizeof(ElfW(Addr)) ||
      loadSegmentHolding(image, bloom, bloomWords * sizeof(ElfW(Addr))) == nullptr) {
    return;
  }
  image.bloom = reinterpret_cast<const ElfW(Addr)*>(bloom);
  image.bloomWords = bloomWords;
  image.bloomShift = bloomShift;
  image.ownSymbolsFrom = symbolOffset;
}

namespace {

// The range is meaningful only when the result is true.
bool isCodeSegment(const ElfImage& image, size_t index, AddressRange& range) {
  const ElfW(Phdr)& segment = image.segments[index];
  return segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 &&
         rangeOf(image.bias, segment, range) && range.start < range.end;
}

}  // namespace

size_t codeRanges(const ElfImage& image, AddressRange* ranges, size_t capacity) {
  size_t count = 0;
  for (size_t i = 0; i < image.segmentCount && count < capacity; ++i) {
    // A refused segment may still have written to this slot; the next one overwrites it, so only
    // the first count entries are valid. A result equal to capacity may mean that more ranges
    // exist.
    if (isCodeSegment(image, i, ranges[count])) ++count;
  }
  return count;
}

bool inCodeSegment(const ElfImage& image, uintptr_t address) {
  AddressRange range;
  for (size_t i = 0; i < image.segmentCount; ++i) {
    if (isCodeSegment(image, i, range) && range.contains(address)) return true;
  }
  return false;
}

int loaderProtection(const ElfImage& image, uintptr_t address, size_t pageSize) {
  const ElfW(Phdr)* segment = loadSegmentHolding(image, address, 1);
  // -1 stays distinct from 0, which is a segment with no access at all.
  if (segment == nullptr) return -1;
  int protection = ((segment->p_flags & PF_R) != 0 ? PROT_READ : 0) |
                   ((segment->p_flags & PF_W) != 0 ? PROT_WRITE : 0) |
                   ((segment->p_flags & PF_X) != 0 ? PROT_EXEC : 0);
  // Only a page the loader can have protected whole: a shared last page stays writable.
  const uintptr_t page = address & ~(static_cast<uintptr_t>(pageSize) - 1);
  // With 0x1000-byte pages and relro from 0x3000 to 0x4800, address 0x3010 loses write access,
  // while 0x4100 keeps its segment's, as its page ends at 0x5000. The mask above needs a page size
  // that is a power of two.
  if (page >= image.relro.start && page + pageSize <= image.relro.end) protection &= ~PROT_WRITE;
  return protection;
}

const ElfW(Addr)* bloomWordOf(const ElfImage& image, const char* name) {
  if (image.bloom == nullptr) return nullptr;
  return &image.bloom[(gnuHashOf(name) / kBloomWordBits) % image.bloomWords];
}

bool mayExport(const ElfImage& image, const char* name) {
  const ElfW(Addr)* word = bloomWordOf(image, name);
  if (word == nullptr) return true;
  const uint32_t hash = gnuHashOf(name);
  const ElfW(Addr) mask = (ElfW(Addr){1} << (hash % kBloomWordBits)) |
                          (ElfW(Addr){1} << ((hash >> image.bloomShift) % kBloomWordBits));
  return (*word & mask) == mask;
}

const ElfW(Sym)* symbolEntry(const ElfImage& image, size_t index) {
  const auto start = reinterpret_cast<uintptr_t>(image.symbols);
  if (image.symbols == nullptr || start >= image.symbolsSegmentEnd) return nullptr;
  return index < (image.symbolsSegmentEnd - start) / sizeof(ElfW(Sym)) ? image.symbols + index : nullptr;
}

MemoryRange nameBytes(const ElfImage& image, const ElfW(Sym)& symbol, size_t length) {
  const unsigned type = ELF64_ST_TYPE(symbol.st_info);
  if (type != STT_FUNC && type != STT_NOTYPE && type != STT_GNU_IFUNC) return {0, 0};
  if (symbol.st_name >= image.stringsSize) return {0, 0};
  return {reinterpret_cast<uintptr_t>(image.strings) + symbol.st_name,
          std::min(length + 1, image.stringsSize - symbol.st_name)};
}

bool isNamed(const ElfImage& image, const ElfW(Sym)& symbol, const char* name, size_t length) {
  const MemoryRange bytes = nameBytes(image, symbol, length);
  return bytes.size == length + 1 && std::memcmp(reinterpret_cast<const char*>(bytes.start), name, length + 1) == 0;
}

}  // namespace risk::hook
