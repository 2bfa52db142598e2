#include "hook/import_replacement.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "hook/got_patch.h"
#include "hook/hooks_disabled.h"
#include "hook/import_search.h"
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

void apply(const std::vector<LibraryJob>& jobs, PatchCounts& counts) {
  static_assert(table::kMaxEntries <= kMaxSearchedNames, "every entry must fit a search");
  const int count = entryCount.load(std::memory_order_acquire);
  const char* names[table::kMaxEntries];
  for (int i = 0; i < count; ++i) names[i] = entries[i].symbol;
  std::vector<ImportSearch> searches(jobs.size());
  for (size_t j = 0; j < jobs.size(); ++j) {
    searches[j].image = jobs[j].image;
    for (int i = jobs[j].first; i < std::min(jobs[j].end, count); ++i) {
      if (entries[i].skip == nullptr || !entries[i].skip(jobs[j].image.path, entries[i].skipContext)) {
        searches[j].wanted |= uint32_t{1} << i;
      }
    }
  }
  searchImports(searches, names, count);
  for (size_t j = 0; j < jobs.size(); ++j) {
    const ImportSearch& search = searches[j];
    if (search.wanted != 0 && search.status == ImageStatus::Unreadable) {
      ++counts.unreadable;
      LOGW("hook: the tables of %s cannot be read, left alone", search.image.path);
    }
    // Slots come in table order, a page's slots mostly together.
    SlotPage page;
    for (const ImportMatch& match : search.matches) {
      patchSlot(search.image, jobs[j].library, match.name, match.relocation, page, counts);
    }
  }
}

}  // namespace registry

void replaceImports(const ImportReplacement* replacements, size_t count, Status* statuses,
                    LibraryFilter skip, void* skipContext, PatchCounts* counts) {
  const bool disabled = hooksDisabled();
  bool anyValid = false;
  for (size_t i = 0; i < count; ++i) {
    const ImportReplacement& r = replacements[i];
    const bool valid = r.symbol != nullptr && *r.symbol != '\0' && r.replacement != nullptr;
    statuses[i] = disabled ? Status::Disabled : valid ? Status::Ok : Status::InvalidArgument;
    anyValid = anyValid || statuses[i] == Status::Ok;
  }
  if (!anyValid) return;
  // The monitor first: a library loaded from now on gets these replacements too. When it is new,
  // this installation's pass is its first one as well: every library is new to that pass and
  // gets every registered replacement, so one walk over the libraries serves both.
  bool monitorNew = false;
  registerLibraryMonitor(monitorNew);
  int first = table::kMaxEntries, end = 0;  // the entries new here, and any added between them
  for (size_t i = 0; i < count; ++i) {
    const ImportReplacement& r = replacements[i];
    if (statuses[i] != Status::Ok) continue;
    int index = 0;
    bool existed = false;
    statuses[i] = registry::add(r.symbol, r.replacement, skip, skipContext, ::dlsym(RTLD_DEFAULT, r.symbol),
                                index, existed);
    if (statuses[i] != Status::Ok || existed) continue;
    first = std::min(first, index);
    end = std::max(end, index + 1);
  }
  if (first >= end) first = end = 0;
  PatchCounts local;
  if (first < end || monitorNew) runPass(first, end, counts != nullptr ? *counts : local);
}

Status replaceImport(const char* symbol, void* replacement, LibraryFilter skip, void* skipContext,
                     PatchCounts* counts) {
  const ImportReplacement one{symbol, replacement};
  Status status = Status::Ok;
  replaceImports(&one, 1, &status, skip, skipContext, counts);
  return status;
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
