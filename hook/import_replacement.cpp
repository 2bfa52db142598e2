#include "hook/import_replacement.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "hook/got_patch.h"
#include "hook/hooks_disabled.h"
#include "hook/import_relocations.h"
#include "hook/library_monitor_pass.h"
#include "hook/library_table.h"
#include "hook/machine.h"
#include "hook/replacement_registry.h"
#include "platform/log.h"
#include "platform/system.h"

namespace risk::hook {
namespace {

struct Entry {
  const char* symbol;
  void* function;
  LibraryFilter skip;
  void* skipContext;
  std::atomic<void*> fallback;  // the previous function of every library without its own
};

// Written before `entryCount` publishes them, never changed after (but for the fallback).
Entry entries[table::kMaxEntries];
std::atomic<int> entryCount{0};
std::mutex addMutex;

// The previous function for a slot now holding `current`, null when none is known.
void* previousForSlot(Entry& entry, const ElfImage& image, uint32_t relocationType, void* current) {
  void* fallback = entry.fallback.load(std::memory_order_acquire);
  // A lazily bound jump slot still points into its own library's PLT.
  const bool unbound = relocationType == kJumpSlotRelocation &&
                       image.span.contains(reinterpret_cast<uintptr_t>(current));
  if (unbound) return fallback;
  // Passes run one at a time: the first bound slot seen names the symbol's definition.
  if (fallback == nullptr) entry.fallback.store(current, std::memory_order_release);
  return current;
}

void patchSlot(const ElfImage& image, uint64_t library, int index, const ElfW(Rela)& relocation,
               SlotPage& page, PatchCounts& counts) {
  Entry& entry = entries[index];
  const uintptr_t slot = image.bias + relocation.r_offset;
  const auto pageSize = static_cast<uintptr_t>(platform::pageSize());
  if ((slot & ~(pageSize - 1)) != page.page()) {
    page.turnTo(slot & ~(pageSize - 1), loaderProtection(image, slot, pageSize));
  }
  void* current = nullptr;
  if (page.read(slot, current) != SlotStatus::Ok) {
    ++counts.unreadable;
    LOGW("hook: %s of %s cannot be read, left alone", entry.symbol, image.path);
    return;
  }
  if (current == entry.function) {
    ++counts.alreadyPatched;
    return;
  }
  if (current == nullptr) return;  // an unresolved weak import: the library tests it for null
  void* previous = previousForSlot(entry, image, ELF64_R_TYPE(relocation.r_info), current);
  if (previous == nullptr) {
    ++counts.failed;
    LOGW("hook: %s of %s has no known original, left alone", entry.symbol, image.path);
    return;
  }
  // Recorded before the slot changes: the first call may follow at once.
  if (previous != entry.fallback.load(std::memory_order_relaxed)) {
    table::addOverride(index, library, image.span, previous);
  }
  if (page.swap(slot, current, entry.function) != SlotStatus::Ok) {
    ++counts.failed;
    LOGW("hook: %s of %s cannot be written, left alone", entry.symbol, image.path);
    return;
  }
  ++counts.patched;
}

// Where the symbols this pass can leave out begin: a library binds most of its slots to its own
// definitions (libstdc++ some 1,500), and those lie from the GNU hash table's offset on. Such a
// slot can still lead elsewhere, to an earlier library's definition of the name that interposes
// it (a library defining pthread_create or dlopen itself gets the C library's), and a replacement
// goes by name whatever the slot holds: so they are left out only when the table's Bloom filter,
// which holds every name from the offset on, rules out each name wanted here. A library that may
// define one of them, or has no such table, gets the full pass.
size_t ownSymbolsFrom(const ElfImage& image, const bool* wanted, int first, int end) {
  if (image.bloom == nullptr) return SIZE_MAX;
  for (int i = first; i < end; ++i) {
    if (wanted[i] && mayExport(image, entries[i].symbol)) return SIZE_MAX;
  }
  return image.ownSymbolsFrom;
}

// One more than the highest symbol index below `limit` the image's import relocations use.
size_t importedSymbolCount(const ElfImage& image, size_t limit) {
  size_t count = 0;
  ImportRelocations relocations(image);
  for (ElfW(Rela) relocation; relocations.next(relocation);) {
    const size_t index = ELF64_R_SYM(relocation.r_info);
    if (index < limit) count = std::max(count, index + 1);
  }
  return count;
}

}  // namespace

namespace registry {

Status add(const char* symbol, void* replacement, LibraryFilter skip, void* skipContext,
           void* fallback, int& index, bool& existed) {
  std::lock_guard<std::mutex> lock(addMutex);
  const int count = entryCount.load(std::memory_order_relaxed);
  for (int i = 0; i < count; ++i) {
    const bool sameSymbol = std::strcmp(entries[i].symbol, symbol) == 0;
    // previous() finds a replacement by its function: one function, one symbol.
    if (sameSymbol != (entries[i].function == replacement)) return Status::Conflict;
    if (!sameSymbol) continue;
    index = i;
    existed = true;
    return Status::Ok;
  }
  if (count == table::kMaxEntries) return Status::NoRoom;
  Entry& entry = entries[count];
  entry.symbol = symbol;
  entry.function = replacement;
  entry.skip = skip;
  entry.skipContext = skipContext;
  entry.fallback.store(fallback, std::memory_order_relaxed);
  entryCount.store(count + 1, std::memory_order_release);
  index = count;
  existed = false;
  return Status::Ok;
}

int count() { return entryCount.load(std::memory_order_acquire); }

void apply(ElfImage image, uint64_t library, int first, int end, PatchCounts& counts) {
  bool wanted[table::kMaxEntries] = {};
  bool anyWanted = false;
  for (int i = first; i < end; ++i) {
    wanted[i] = entries[i].skip == nullptr || !entries[i].skip(image.path, entries[i].skipContext);
    anyWanted = anyWanted || wanted[i];
  }
  if (!anyWanted) return;
  const ImageStatus status = readDynamicTables(image);
  const size_t symbolLimit = status == ImageStatus::Ok ? ownSymbolsFrom(image, wanted, first, end) : 0;
  const size_t symbolCount = status == ImageStatus::Ok ? importedSymbolCount(image, symbolLimit) : 0;
  if (status == ImageStatus::Unreadable || !symbolsReadable(image, symbolCount)) {
    ++counts.unreadable;
    LOGW("hook: the tables of %s cannot be read, left alone", image.path);
    return;
  }
  // A name's first byte rules most relocations out before the name is checked and compared
  // (libraries bind thousands of symbols through their slots).
  bool firstBytes[256] = {};
  for (int i = first; i < end; ++i) {
    if (wanted[i]) firstBytes[static_cast<unsigned char>(entries[i].symbol[0])] = true;
  }
  // Slots come in table order, a page's slots mostly together.
  SlotPage page;
  ImportRelocations relocations(image);
  for (ElfW(Rela) relocation; relocations.next(relocation);) {
    if (ELF64_R_SYM(relocation.r_info) >= symbolLimit) continue;
    const ElfW(Sym)& symbol = image.symbols[ELF64_R_SYM(relocation.r_info)];
    if (symbol.st_name >= image.stringsSize ||
        !firstBytes[static_cast<unsigned char>(image.strings[symbol.st_name])]) {
      continue;
    }
    const char* name = functionSymbolName(image, ELF64_R_SYM(relocation.r_info));
    if (name == nullptr) continue;
    for (int i = first; i < end; ++i) {
      if (wanted[i] && std::strcmp(name, entries[i].symbol) == 0) {
        patchSlot(image, library, i, relocation, page, counts);
      }
    }
  }
}

}  // namespace registry

Status replaceImport(const char* symbol, void* replacement, LibraryFilter skip, void* skipContext,
                     PatchCounts* counts) {
  if (hooksDisabled()) return Status::Disabled;
  if (symbol == nullptr || *symbol == '\0' || replacement == nullptr)
    return Status::InvalidArgument;
  // The monitor first: a library loaded from now on gets this replacement too. When it is new,
  // this installation's pass is its first one as well: every library is new to that pass and
  // gets every registered replacement, so one walk over the libraries serves both.
  bool monitorNew = false;
  registerLibraryMonitor(monitorNew);
  int index = 0;
  bool existed = false;
  const Status status = registry::add(symbol, replacement, skip, skipContext,
                                      ::dlsym(RTLD_DEFAULT, symbol), index, existed);
  PatchCounts local;
  if (status != Status::Ok || existed) {
    if (monitorNew) runPass(-1, local);
    return status;
  }
  runPass(index, counts != nullptr ? *counts : local);
  return Status::Ok;
}

void* previousFunction(const void* replacement, const void* returnAddress) {
  orderEarlierLoads();
  const int count = entryCount.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    if (entries[i].function != replacement) continue;
    if (void* own = table::overrideFor(i, reinterpret_cast<uintptr_t>(returnAddress))) return own;
    return entries[i].fallback.load(std::memory_order_acquire);
  }
  return nullptr;
}

}  // namespace risk::hook
