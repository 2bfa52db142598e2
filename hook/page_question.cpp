#include "hook/page_question.h"

#include <algorithm>

#include "hook/readable_memory.h"
#include "platform/system.h"

namespace risk::hook {
namespace {

uintptr_t pageMask() { return ~(static_cast<uintptr_t>(platform::pageSize()) - 1); }

}  // namespace

void PageQuestion::add(size_t owner, uintptr_t start, size_t size) {
  if (size == 0) return;
  if (start > UINTPTR_MAX - size) {
    unreadable_[owner] = true;
    return;
  }
  const uintptr_t mask = pageMask();
  const uintptr_t last = (start + size - 1) & mask;
  for (uintptr_t page = start & mask;; page += ~mask + 1) {
    pages_.push_back({page, owner});
    if (page == last) break;
  }
}

// The pages (sorted by address) as runs of adjacent ones, each run one range of the question (the kernel is asked
// one byte per page of it).
bool PageQuestion::pagesReadable(std::vector<Page>::const_iterator first,
                                 std::vector<Page>::const_iterator last) const {
  const uintptr_t pageSize = ~pageMask() + 1;
  std::vector<MemoryRange> runs;
  for (auto page = first; page != last; ++page) {
    if (!runs.empty()) {
      MemoryRange& run = runs.back();
      if (page->start < run.start + run.size) continue;  // the same page again
      if (page->start == run.start + run.size) {
        run.size += pageSize;
        continue;
      }
    }
    runs.push_back({page->start, pageSize});
  }
  return areReadable(runs.data(), runs.size());
}

void PageQuestion::ask() {
  std::sort(pages_.begin(), pages_.end(),
            [](const Page& a, const Page& b) { return a.start < b.start; });
  if (!pagesReadable(pages_.begin(), pages_.end())) {
    // Some page cannot be read: each owner's own pages tell whose it is.
    std::stable_sort(pages_.begin(), pages_.end(),
                     [](const Page& a, const Page& b) { return a.owner < b.owner; });
    for (auto first = pages_.begin(); first != pages_.end();) {
      auto last = std::find_if(first, pages_.end(), [&](const Page& p) { return p.owner != first->owner; });
      if (!pagesReadable(first, last)) unreadable_[first->owner] = true;
      first = last;
    }
  }
  pages_.clear();
}

}  // namespace risk::hook
