#include "hook/import_search.h"

#include <algorithm>
#include <cstring>

#include "hook/import_relocations.h"
#include "hook/page_question.h"

namespace risk::hook {
namespace {

struct Names {
  const char* const* text;
  size_t length[kMaxSearchedNames];
  int count;
  size_t longest;
};

// The relocations whose symbols the search reads, kept between the steps: library i's are
// [begin(i), end[i]).
struct Candidates {
  explicit Candidates(size_t libraries) : end(libraries, 0) {}
  size_t begin(size_t i) const { return i == 0 ? 0 : end[i - 1]; }

  std::vector<ElfW(Rela)> relocations;
  std::vector<size_t> end;
};

bool searching(const ImportSearch& search) { return search.wanted != 0 && search.status == ImageStatus::Ok; }

bool wants(const ImportSearch& search, int name) { return (search.wanted >> name & 1U) != 0; }

// Asks the step's question; a library with a page that cannot be read leaves the search.
void settle(std::vector<ImportSearch>& searches, PageQuestion& question) {
  question.ask();
  for (size_t i = 0; i < searches.size(); ++i) {
    if (searching(searches[i]) && !question.readable(i)) searches[i].status = ImageStatus::Unreadable;
  }
}

void readDynamicSections(std::vector<ImportSearch>& searches, PageQuestion& question) {
  for (size_t i = 0; i < searches.size(); ++i) {
    if (!searching(searches[i])) continue;
    AddressRange dynamic;
    searches[i].status = dynamicSection(searches[i].image, dynamic);
    question.add(i, dynamic.start, dynamic.end - dynamic.start);
  }
  settle(searches, question);
}

void readTables(std::vector<ImportSearch>& searches, PageQuestion& question) {
  for (size_t i = 0; i < searches.size(); ++i) {
    if (!searching(searches[i])) continue;
    searches[i].status = readDynamicTables(searches[i].image);
    MemoryRange tables[kTablesReadWhole];
    const size_t count = searches[i].status == ImageStatus::Ok ? tablesReadWhole(searches[i].image, tables) : 0;
    for (size_t t = 0; t < count; ++t) question.add(i, tables[t].start, tables[t].size);
  }
  settle(searches, question);
}

// A filter whose words cannot be read is dropped: the library gets the full search.
void readBloomWords(std::vector<ImportSearch>& searches, PageQuestion& question, const Names& names) {
  for (size_t i = 0; i < searches.size(); ++i) {
    if (!searching(searches[i])) continue;
    readBloomFilter(searches[i].image);
    for (int n = 0; n < names.count; ++n) {
      if (wants(searches[i], n)) {
        question.add(i, bloomWordOf(searches[i].image, names.text[n]), sizeof(ElfW(Addr)));
      }
    }
  }
  question.ask();
  for (size_t i = 0; i < searches.size(); ++i) {
    if (searching(searches[i]) && !question.readable(i)) searches[i].image.bloom = nullptr;
  }
}

// Where the symbols the search can leave out begin: a library binds most of its slots to its own
// definitions (libstdc++ some 1,500), and those lie from the GNU hash table's offset on. Such a
// slot can still lead elsewhere, to an earlier library's definition of the name that interposes
// it (a library defining pthread_create or dlopen itself gets the C library's), and a replacement
// goes by name whatever the slot holds: so they are left out only when the table's Bloom filter,
// which holds every name from the offset on, rules out each name wanted here. A library that may
// define one of them, or has no such table, gets the full search.
size_t ownSymbolsFrom(const ImportSearch& search, const Names& names) {
  if (search.image.bloom == nullptr) return SIZE_MAX;
  for (int n = 0; n < names.count; ++n) {
    if (wants(search, n) && mayExport(search.image, names.text[n])) return SIZE_MAX;
  }
  return search.image.ownSymbolsFrom;
}

void readSymbols(std::vector<ImportSearch>& searches, PageQuestion& question, const Names& names, Candidates& candidates) {
  for (size_t i = 0; i < searches.size(); ++i) {
    ImportSearch& search = searches[i];
    candidates.end[i] = candidates.relocations.size();
    if (!searching(search)) continue;
    const size_t limit = ownSymbolsFrom(search, names);
    ImportRelocations relocations(search.image);
    for (ElfW(Rela) relocation; relocations.next(relocation);) {
      const size_t index = ELF64_R_SYM(relocation.r_info);
      if (index >= limit) continue;
      const ElfW(Sym)* symbol = symbolEntry(search.image, index);
      if (symbol == nullptr) {
        search.status = ImageStatus::Malformed;
        break;
      }
      question.add(i, symbol, sizeof *symbol);
      candidates.relocations.push_back(relocation);
    }
    candidates.end[i] = candidates.relocations.size();
  }
  settle(searches, question);
}

const ElfW(Sym)& symbolOf(const ImportSearch& search, const ElfW(Rela)& relocation) {
  return search.image.symbols[ELF64_R_SYM(relocation.r_info)];
}

void readNames(std::vector<ImportSearch>& searches, PageQuestion& question, const Names& names, const Candidates& candidates) {
  for (size_t i = 0; i < searches.size(); ++i) {
    if (!searching(searches[i])) continue;
    for (size_t c = candidates.begin(i); c < candidates.end[i]; ++c) {
      const ElfW(Rela)& relocation = candidates.relocations[c];
      const MemoryRange bytes = nameBytes(searches[i].image, symbolOf(searches[i], relocation), names.longest);
      question.add(i, bytes.start, bytes.size);
    }
  }
  settle(searches, question);
}

// A name's first byte rules most relocations out before the name is compared (libraries bind
// thousands of symbols through their slots).
void match(ImportSearch& search, const Names& names, const ElfW(Rela)* candidates, const ElfW(Rela)* end) {
  bool firstBytes[256] = {};
  for (int n = 0; n < names.count; ++n) {
    if (wants(search, n)) firstBytes[static_cast<unsigned char>(names.text[n][0])] = true;
  }
  const ElfImage& image = search.image;
  for (const ElfW(Rela)* relocation = candidates; relocation != end; ++relocation) {
    const ElfW(Sym)& symbol = symbolOf(search, *relocation);
    const MemoryRange bytes = nameBytes(image, symbol, names.longest);
    if (bytes.size == 0 || !firstBytes[*reinterpret_cast<const unsigned char*>(bytes.start)]) continue;
    for (int n = 0; n < names.count; ++n) {
      if (wants(search, n) && isNamed(image, symbol, names.text[n], names.length[n])) {
        search.matches.push_back({*relocation, n});
      }
    }
  }
}

}  // namespace

void searchImports(std::vector<ImportSearch>& searches, const char* const* names, int nameCount) {
  Names searched{names, {}, std::min(nameCount, kMaxSearchedNames), 0};
  for (int n = 0; n < searched.count; ++n) {
    searched.length[n] = std::strlen(names[n]);
    searched.longest = std::max(searched.longest, searched.length[n]);
  }
  PageQuestion question(searches.size());
  readDynamicSections(searches, question);
  readTables(searches, question);
  readBloomWords(searches, question, searched);
  Candidates candidates(searches.size());
  readSymbols(searches, question, searched, candidates);
  readNames(searches, question, searched, candidates);
  for (size_t i = 0; i < searches.size(); ++i) {
    const ElfW(Rela)* kept = candidates.relocations.data();
    if (searching(searches[i])) match(searches[i], searched, kept + candidates.begin(i), kept + candidates.end[i]);
  }
}

}  // namespace risk::hook
