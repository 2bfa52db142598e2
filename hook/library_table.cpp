#include "hook/library_table.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>

#include "common/rw_lock.h"

namespace risk::hook::table {
namespace {

struct Override {
  AddressRange span;
  uint64_t library;
  int entry;
  void* previous;
};

struct Tables {
  RwLock lock;
  std::vector<AddressRange> code;   // sorted by start
  std::vector<Override> overrides;  // sorted by span start
};

// Never destroyed: replaced functions are called until the process ends.
Tables& tables() {
  static Tables* const instance = new Tables;
  return *instance;
}

std::atomic<uint32_t> overrideCounts[kMaxEntries];

bool startsBefore(const AddressRange& range, uintptr_t address) { return range.start <= address; }

// Compacts the list in place, which keeps the survivors sorted by span start.
template <typename Gone>
void eraseOverridesIf(Gone gone) {
  Tables& t = tables();
  RwGuard guard(t.lock, RwGuard::Write);
  auto& list = t.overrides;
  size_t kept = 0;
  for (const Override& o : list) {
    if (gone(o)) {
      overrideCounts[o.entry].fetch_sub(1);
    } else {
      list[kept++] = o;
    }
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

}  // namespace

void setCodeRanges(std::vector<AddressRange> ranges) {
  Tables& t = tables();
  RwGuard guard(t.lock, RwGuard::Write);
  // The old ranges end up in the parameter, which outlives the guard, so they are freed after the
  // lock is released.
  t.code.swap(ranges);
}

bool inKnownCode(uintptr_t address) {
  Tables& t = tables();
  RwGuard guard(t.lock, RwGuard::Read);
  const auto after = std::partition_point(t.code.begin(), t.code.end(), [&](const AddressRange& r) {
    return startsBefore(r, address);
  });
  // With ranges 0x1000-0x2000 and 0x5000-0x6000, address 0x2800 lands after the first one, whose
  // end then rules it out.
  return after != t.code.begin() && std::prev(after)->contains(address);
}

void addOverride(int entry, uint64_t library, AddressRange span, void* previous) {
  Tables& t = tables();
  RwGuard guard(t.lock, RwGuard::Write);
  auto& list = t.overrides;
  for (const Override& existing : list) {
    // A library may bind one symbol through several slots; the first previous function recorded
    // serves them all.
    if (existing.entry == entry && existing.library == library) return;
  }
  const auto at = std::partition_point(list.begin(), list.end(), [&](const Override& o) {
    return startsBefore(o.span, span.start);
  });
  list.insert(at, Override{span, library, entry, previous});
  // Raised last, so an insert that runs out of memory leaves the count matching the list.
  overrideCounts[entry].fetch_add(1, std::memory_order_release);
}

void forgetLibrary(uint64_t library) {
  eraseOverridesIf([&](const Override& o) { return o.library == library; });
}

void forgetOverlapping(AddressRange span) {
  eraseOverridesIf([&](const Override& o) { return o.span.overlaps(span); });
}

void* overrideFor(int entry, uintptr_t address) {
  if (overrideCounts[entry].load(std::memory_order_acquire) == 0) return nullptr;
  Tables& t = tables();
  RwGuard guard(t.lock, RwGuard::Read);
  const auto& list = t.overrides;
  auto it = std::partition_point(list.begin(), list.end(),
                                 [&](const Override& o) { return startsBefore(o.span, address); });
  // Every override of the one library that can hold the address shares its span's start.
  const uintptr_t start = it != list.begin() ? std::prev(it)->span.start : 0;
  for (; it != list.begin() && std::prev(it)->span.start == start; --it) {
    const Override& candidate = *std::prev(it);
    if (candidate.entry == entry && candidate.span.contains(address)) return candidate.previous;
  }
  return nullptr;
}

void holdForFork() { tables().lock.lockWrite(); }

void releaseInParent() { tables().lock.unlock(); }

// The lock knows its writer by thread id, which the child's thread does not share.
void releaseInChild() { tables().lock.resetInForkedChild(); }

}  // namespace risk::hook::table
