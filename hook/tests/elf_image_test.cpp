// Reading a library's tables from its dynamic section, and the search of its imports: a small
// image built in memory, intact and broken in the ways a damaged or hostile library can be.
#include "hook/elf_image.h"

#include <gtest/gtest.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

#include "hook/import_relocations.h"
#include "hook/import_search.h"
#include "hook/machine.h"

namespace risk::hook {
namespace {

// Lays out a tiny 64-bit ELF image by hand in anonymous memory and checks what the segment and
// dynamic-table readers make of it. A test calls build(), which wipes and refills this struct, may
// then damage an entry, and runs read(), which chains readSegments and readDynamicTables over the
// fake dl_phdr_info. The struct sits at the very start of the mapping, so table addresses count
// from there. build() resets the struct and info_ but no page protection, which a test that
// changes it has to put back itself.
struct FakeLibrary {
  ElfW(Phdr) segments[3];
  // build() fills ten entries, indices 0 to 9, the last being DT_NULL. The eleventh stays zero,
  // which is DT_NULL too, so a test can put another tag at index 9 and the section still ends.
  ElfW(Dyn) dynamic[11];
  ElfW(Sym) symbols[4];
  ElfW(Rela) plt[2];
  ElfW(Rela) plain[3];
  // The names take 21 bytes: "getpid" starts at offset 1, "errno" at 8 and "dlopen" at 14, with
  // its terminator at 20. The symbols' st_name values are these offsets.
  char strings[24];
  void* slots[4];
};

// Two pages: the library on the first (one loaded segment over both), the second left for tests
// that make something unreadable; two more for a copy of the library.
class ElfImageTest : public ::testing::Test {
 public:  // the damage table below reaches into the fixture
  void SetUp() override {
    page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* memory =
        ::mmap(nullptr, 4 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    base_ = reinterpret_cast<uintptr_t>(memory);
    library_ = static_cast<FakeLibrary*>(memory);
  }
  void TearDown() override { ::munmap(library_, 4 * page_); }

  // Addresses in the tables are offsets from the start (as in the file) when `relative`, else
  // absolute (as glibc leaves them); the bias follows.
  void build(bool relative) {
    FakeLibrary& l = *library_;
    std::memset(&l, 0, sizeof l);
    // Bias plus table address gives the same pointer in both forms: base_ plus an offset when
    // relative, 0 plus the pointer itself otherwise. dlpi_addr has to carry this same value.
    const uintptr_t bias = relative ? base_ : 0;
    const auto at = [&](const void* p) { return reinterpret_cast<uintptr_t>(p) - bias; };
    // Covers both pages, so an address on the second one passes a bounds check and can fail only
    // for being unreadable.
    l.segments[0] = {PT_LOAD, PF_R | PF_W, 0, at(library_), 0, 2 * page_, 2 * page_, page_};
    l.segments[1] = {PT_DYNAMIC,       PF_R | PF_W,      0, at(l.dynamic), 0,
                     sizeof l.dynamic, sizeof l.dynamic, 8};
    l.segments[2] = {PT_GNU_RELRO, PF_R, 0, at(library_), 0, page_, page_, 1};
    std::memcpy(l.strings, "\0getpid\0errno\0dlopen", 21);
    l.symbols[1] = {1, ELF64_ST_INFO(STB_GLOBAL, STT_FUNC), 0, 0, 0, 0};
    l.symbols[2] = {8, ELF64_ST_INFO(STB_GLOBAL, STT_OBJECT), 0, 0, 0, 0};
    l.symbols[3] = {14, ELF64_ST_INFO(STB_GLOBAL, STT_NOTYPE), 0, 0, 0, 0};
    l.plt[0] = {at(&l.slots[0]), ELF64_R_INFO(1, kJumpSlotRelocation), 0};
    l.plt[1] = {at(&l.slots[1]), ELF64_R_INFO(3, kJumpSlotRelocation), 0};
    // Symbol index 0 names no symbol, so this entry binds nothing although its type is a binding
    // one.
    l.plain[0] = {at(&l.slots[2]), ELF64_R_INFO(0, kGlobalDataRelocation), 0};
    l.plain[1] = {at(&l.slots[3]), ELF64_R_INFO(2, kGlobalDataRelocation), 0};
    // Type 99 is not a binding type here. It points at the slot of the entry before it, so failing
    // to filter it would list slot 3 twice.
    l.plain[2] = {at(&l.slots[3]), ELF64_R_INFO(1, 99), 0};
    const ElfW(Dyn) dynamic[] = {
        {DT_SYMTAB, {at(l.symbols)}},     {DT_STRTAB, {at(l.strings)}},
        {DT_STRSZ, {sizeof l.strings}},   {DT_JMPREL, {at(l.plt)}},
        {DT_PLTRELSZ, {sizeof l.plt}},    {DT_PLTREL, {DT_RELA}},
        {DT_RELA, {at(l.plain)}},         {DT_RELASZ, {sizeof l.plain}},
        {DT_SYMENT, {sizeof(ElfW(Sym))}}, {DT_NULL, {0}},
    };
    std::memcpy(l.dynamic, dynamic, sizeof dynamic);
    info_ = {};
    info_.dlpi_addr = bias;
    info_.dlpi_name = "fake";
    info_.dlpi_phdr = l.segments;
    info_.dlpi_phnum = 3;
  }

  // Changes the entries that carry the tag and adds none. Addresses can be set this way too, since
  // d_ptr and d_val share a union.
  void setDynamic(ElfW(Sxword) tag, ElfW(Xword) value) {
    for (ElfW(Dyn)& entry : library_->dynamic) {
      if (entry.d_tag == tag) entry.d_un.d_val = value;
    }
  }

  ImageStatus read(ElfImage& image) {
    // A failure in the segments ends the read here, as the table reader works from what
    // readSegments stored in the image.
    if (!readSegments(info_, image)) return ImageStatus::Unreadable;
    return readDynamicTables(image);
  }

  // A search of the library (and of the copy made by copyLibrary) for the fixture's three names.
  std::vector<ImportSearch> search(bool withCopy = false) {
    std::vector<ImportSearch> searches(withCopy ? 2 : 1);
    EXPECT_TRUE(readSegments(info_, searches[0].image));
    if (withCopy) {
      EXPECT_TRUE(readSegments(copyInfo_, searches[1].image));
    }
    for (ImportSearch& s : searches) s.wanted = 0b111;
    const char* const names[] = {"getpid", "errno", "dlopen"};
    searchImports(searches, names, 3);
    return searches;
  }

  // The library as built with relative addresses, copied to the last two pages.
  void copyLibrary() {
    std::memcpy(reinterpret_cast<void*>(base_ + 2 * page_), library_, 2 * page_);
    copyInfo_ = info_;
    copyInfo_.dlpi_addr = base_ + 2 * page_;
    copyInfo_.dlpi_phdr = reinterpret_cast<FakeLibrary*>(base_ + 2 * page_)->segments;
  }

  void protectSecondPage() { ::mprotect(reinterpret_cast<void*>(base_ + page_), page_, PROT_NONE); }

  size_t page_ = 0;
  uintptr_t base_ = 0;
  FakeLibrary* library_ = nullptr;
  dl_phdr_info info_{};
  dl_phdr_info copyInfo_{};
};

TEST_F(ElfImageTest, FindsTheTablesWhetherTheirAddressesAreRelativeOrAbsolute) {
  for (const bool relative : {true, false}) {
    build(relative);
    ElfImage image;
    ASSERT_EQ(read(image), ImageStatus::Ok) << relative;
    EXPECT_EQ(image.span.start, base_);
    EXPECT_EQ(image.span.end, base_ + 2 * page_);
    EXPECT_EQ(image.symbols, library_->symbols);
    EXPECT_EQ(image.strings, library_->strings);
    EXPECT_EQ(image.pltRelocationCount, 2u);
    // Counts the whole plain table, non-binding entries included; ImportRelocations drops those
    // while walking.
    EXPECT_EQ(image.relocationCount, 3u);

    // Only the relocations that bind a slot to a symbol, the PLT's first.
    std::vector<uintptr_t> slots;
    ImportRelocations relocations(image);
    for (ElfW(Rela) r; relocations.next(r);) slots.push_back(image.bias + r.r_offset);
    const std::vector<uintptr_t> expected{reinterpret_cast<uintptr_t>(&library_->slots[0]),
                                          reinterpret_cast<uintptr_t>(&library_->slots[1]),
                                          reinterpret_cast<uintptr_t>(&library_->slots[3])};
    EXPECT_EQ(slots, expected);
  }
}

TEST_F(ElfImageTest, TheLeadingRelativeRelocationsAreSkipped) {
  build(true);
  library_->plain[0].r_info = ELF64_R_INFO(0, R_X86_64_RELATIVE);  // its value stands for any relative type
  // Takes the place of DT_NULL. With a count of 1 the table starts one entry later, and 3 - 1 = 2
  // plain relocations remain.
  library_->dynamic[9] = {DT_RELACOUNT, {1}};
  ElfImage image;
  ASSERT_EQ(read(image), ImageStatus::Ok);
  EXPECT_EQ(image.relocations, &library_->plain[1]);
  EXPECT_EQ(image.relocationCount, 2u);
  std::vector<uintptr_t> slots;
  ImportRelocations relocations(image);
  for (ElfW(Rela) r; relocations.next(r);) slots.push_back(image.bias + r.r_offset);
  // Two PLT entries and plain[1]; plain[2] is still in the table but does not bind.
  EXPECT_EQ(slots.size(), 3u);
  // A count past the table's end leaves no plain relocation, and nothing out of bounds.
  library_->dynamic[9] = {DT_RELACOUNT, {SIZE_MAX / 2}};
  // Reads into the image used above, so the count has to go from 2 to 0 rather than keep its old
  // value.
  ASSERT_EQ(read(image), ImageStatus::Ok);
  EXPECT_EQ(image.relocationCount, 0u);
}

TEST_F(ElfImageTest, NamesOnlyFunctionSymbolsWithNamesInsideTheTable) {
  build(true);
  ElfImage image;
  ASSERT_EQ(read(image), ImageStatus::Ok);
  const ElfW(Sym)* getpid = symbolEntry(image, 1);
  ASSERT_EQ(getpid, &library_->symbols[1]);
  EXPECT_TRUE(isNamed(image, *getpid, "getpid", 6));
  EXPECT_FALSE(isNamed(image, *getpid, "getpi", 5));  // a prefix is another name
  const MemoryRange compared = nameBytes(image, *getpid, 3);  // no more than a name of 3 needs
  EXPECT_EQ(compared.start, reinterpret_cast<uintptr_t>(&library_->strings[1]));
  EXPECT_EQ(compared.size, 4u);
  EXPECT_FALSE(isNamed(image, library_->symbols[2], "errno", 5));  // data
  EXPECT_TRUE(isNamed(image, library_->symbols[3], "dlopen", 6));
  library_->symbols[1].st_name = sizeof library_->strings;
  EXPECT_FALSE(isNamed(image, library_->symbols[1], "getpid", 6));
  EXPECT_EQ(nameBytes(image, library_->symbols[1], 6).size, 0u);
  image.stringsSize = 20;  // "dlopen" would end past the table
  EXPECT_FALSE(isNamed(image, library_->symbols[3], "dlopen", 6));
  EXPECT_EQ(symbolEntry(image, SIZE_MAX / 8), nullptr);
  EXPECT_EQ(symbolEntry(image, 2 * page_ / sizeof(ElfW(Sym))), nullptr);  // past the segment
}

// Only what the search reads must be readable: a table that runs onto an unreadable page is
// searched as long as the relocations, symbols and names it uses lie before it.
TEST_F(ElfImageTest, TheSearchNeedsOnlyThePagesItReads) {
  const auto offsetOf = [this](const void* p) { return reinterpret_cast<uintptr_t>(p) - base_; };
  const auto onSecondPage = [this](const void* table) {
    return (page_ + 8 - reinterpret_cast<uintptr_t>(table) % page_) / sizeof(ElfW(Sym));
  };
  const struct {
    const char* name;
    std::function<void(ElfImageTest&)> damage;
    ImageStatus status;
  } cases[] = {
      {"intact", [](ElfImageTest&) {}, ImageStatus::Ok},
      {"strings and symbols running onto an unreadable page",
       [&](ElfImageTest& t) {
         t.setDynamic(DT_STRSZ, 2 * t.page_ - offsetOf(t.library_->strings));
         t.protectSecondPage();
       },
       ImageStatus::Ok},
      {"relocations on an unreadable page",
       [](ElfImageTest& t) {
         t.setDynamic(DT_RELA, t.page_);
         t.protectSecondPage();
       },
       ImageStatus::Unreadable},
      {"a used symbol on an unreadable page",
       [&](ElfImageTest& t) {
         t.library_->plain[1].r_info = ELF64_R_INFO(onSecondPage(t.library_->symbols), kGlobalDataRelocation);
         t.protectSecondPage();
       },
       ImageStatus::Unreadable},
      {"a name on an unreadable page",
       [&](ElfImageTest& t) {
         t.setDynamic(DT_STRSZ, 2 * t.page_ - offsetOf(t.library_->strings));
         t.library_->symbols[3].st_name = static_cast<uint32_t>(2 * t.page_ - 8 - offsetOf(t.library_->strings));
         t.protectSecondPage();
       },
       ImageStatus::Unreadable},
      {"a used symbol past the loaded segment",
       [](ElfImageTest& t) { t.library_->plain[1].r_info = ELF64_R_INFO(1U << 20, kGlobalDataRelocation); },
       ImageStatus::Malformed},
  };
  for (const auto& c : cases) {
    build(true);
    c.damage(*this);
    const std::vector<ImportSearch> searches = search();
    EXPECT_EQ(searches[0].status, c.status) << c.name;
    std::vector<uintptr_t> slots;
    for (const ImportMatch& m : searches[0].matches) slots.push_back(base_ + m.relocation.r_offset);
    const std::vector<uintptr_t> found{reinterpret_cast<uintptr_t>(&library_->slots[0]),
                                       reinterpret_cast<uintptr_t>(&library_->slots[1])};
    EXPECT_EQ(slots, c.status == ImageStatus::Ok ? found : std::vector<uintptr_t>{}) << c.name;
    ::mprotect(reinterpret_cast<void*>(base_ + page_), page_, PROT_READ | PROT_WRITE);
  }
}

// The libraries of one search share its questions: one that cannot be read leaves the others
// found, and a library not searched for anything is not read at all.
TEST_F(ElfImageTest, AnUnreadableLibraryLeavesTheOthersSearched) {
  build(true);
  copyLibrary();
  setDynamic(DT_RELA, page_);
  protectSecondPage();
  std::vector<ImportSearch> searches = search(true);
  EXPECT_EQ(searches[0].status, ImageStatus::Unreadable);
  EXPECT_TRUE(searches[0].matches.empty());
  ASSERT_EQ(searches[1].status, ImageStatus::Ok);
  ASSERT_EQ(searches[1].matches.size(), 2u);
  EXPECT_EQ(searches[1].matches[0].name, 0);  // getpid
  EXPECT_EQ(searches[1].matches[1].name, 2);  // dlopen
  searches[0].wanted = 0;
  searches[0].status = ImageStatus::Ok;
  searches[1].matches.clear();
  const char* const names[] = {"getpid", "errno", "dlopen"};
  searchImports(searches, names, 3);
  EXPECT_EQ(searches[0].status, ImageStatus::Ok);
  EXPECT_EQ(searches[1].matches.size(), 2u);
  ::mprotect(reinterpret_cast<void*>(base_ + page_), page_, PROT_READ | PROT_WRITE);
}

TEST_F(ElfImageTest, ABrokenDynamicSectionIsRefused) {
  const struct {
    const char* name;
    std::function<void(ElfImageTest&)> damage;
    ImageStatus status;
  } cases[] = {
      {"symbols outside the image", [](ElfImageTest& t) { t.setDynamic(DT_SYMTAB, 5 * t.page_); },
       ImageStatus::Malformed},
      {"strings past the segment", [](ElfImageTest& t) { t.setDynamic(DT_STRSZ, 3 * t.page_); },
       ImageStatus::Malformed},
      {"symbol entries of another size", [](ElfImageTest& t) { t.setDynamic(DT_SYMENT, 16); },
       ImageStatus::Malformed},
      {"no symbol table", [](ElfImageTest& t) { t.setDynamic(DT_SYMTAB, 0); },
       ImageStatus::NoTables},
      {"no dynamic segment", [](ElfImageTest& t) { t.library_->segments[1].p_type = PT_NOTE; },
       ImageStatus::NoTables},
      {"dynamic segment outside the loaded one",
       [](ElfImageTest& t) { t.library_->segments[1].p_vaddr += 2 * t.page_; },
       ImageStatus::Malformed},
  };
  for (const auto& c : cases) {
    build(true);
    c.damage(*this);
    ElfImage image;
    EXPECT_EQ(read(image), c.status) << c.name;
    ::mprotect(reinterpret_cast<void*>(base_ + page_), page_, PROT_READ | PROT_WRITE);
  }
}

TEST_F(ElfImageTest, APageWhollyInsideRelroCountsAsReadOnly) {
  build(true);
  ElfImage image;
  ASSERT_TRUE(readSegments(info_, image));
  EXPECT_EQ(loaderProtection(image, base_ + 8, page_), PROT_READ);
  // Past RELRO, the loaded segment's own flags decide.
  EXPECT_EQ(loaderProtection(image, base_ + page_ + 8, page_), PROT_READ | PROT_WRITE);
  EXPECT_EQ(loaderProtection(image, base_ + 2 * page_, page_), -1);
  // RELRO now ends 8 bytes short of the page boundary, so the first page is no longer wholly
  // inside it.
  library_->segments[2].p_memsz = page_ - 8;  // the loader leaves a shared last page writable
  ASSERT_TRUE(readSegments(info_, image));
  EXPECT_EQ(loaderProtection(image, base_ + 8, page_), PROT_READ | PROT_WRITE);
}

}  // namespace
}  // namespace risk::hook
