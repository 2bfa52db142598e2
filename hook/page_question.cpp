#include "hook/page_question.h"

#include <algorithm>

#include "hook/readable_memory.h"
#include "platform/system.h"

namespace risk::hook {

PageQuestion::PageQuestion(size_t owners)
    : pageSize_(static_cast<uintptr_t>(platform::pageSize())), wraps_(owners, false), unreadable_(owners, false) {}

void PageQuestion::add(size_t owner, uintptr_t start, size_t size) {
  if (size == 0) return;
  if (start > UINTPTR_MAX - size) {
    wraps_[owner] = true;
    return;
  }
  const uintptr_t mask = ~(pageSize_ - 1);
  const uintptr_t last = (start + size - 1) & mask;
  for (uintptr_t page = start & mask;; page += pageSize_) {
    // A library's tables are read in order: its last page is most often the one added before.
    const bool repeated = !pages_.empty() && pages_.back().start == page && pages_.back().owner == owner;
    if (!repeated && !known(page)) pages_.push_back({page, owner});
    if (page == last) break;
  }
}

// The pages (sorted by address) as runs of adjacent ones, each run one range of the question
// (the kernel is asked one byte per page of it).
bool PageQuestion::pagesReadable(Pages first, Pages last) const {
  std::vector<MemoryRange> runs;
  for (auto page = first; page != last; ++page) {
    if (!runs.empty()) {
      MemoryRange& run = runs.back();
      if (page->start < run.start + run.size) continue;  // the same page again
      if (page->start == run.start + run.size) {
        run.size += pageSize_;
        continue;
      }
    }
    runs.push_back({page->start, pageSize_});
  }
  return areReadable(runs.data(), runs.size());
}

void PageQuestion::learn(Pages first, Pages last) {
  const size_t before = known_.size();
  for (auto page = first; page != last; ++page) known_.push_back(page->start);
  std::sort(known_.begin() + static_cast<std::ptrdiff_t>(before), known_.end());
  std::inplace_merge(known_.begin(), known_.begin() + static_cast<std::ptrdiff_t>(before), known_.end());
  known_.erase(std::unique(known_.begin(), known_.end()), known_.end());
}

void PageQuestion::ask() {
  unreadable_ = wraps_;
  wraps_.assign(wraps_.size(), false);
  std::sort(pages_.begin(), pages_.end(), [](const Page& a, const Page& b) { return a.start < b.start; });
  if (pagesReadable(pages_.begin(), pages_.end())) {
    learn(pages_.begin(), pages_.end());
  } else {
    // Some page cannot be read: each owner's own pages tell whose it is.
    std::stable_sort(pages_.begin(), pages_.end(), [](const Page& a, const Page& b) { return a.owner < b.owner; });
    for (auto first = pages_.begin(); first != pages_.end();) {
      const auto last = std::find_if(first, pages_.end(), [&](const Page& p) { return p.owner != first->owner; });
      if (pagesReadable(first, last)) {
        learn(first, last);
      } else {
        unreadable_[first->owner] = true;
      }
      first = last;
    }
  }
  pages_.clear();
}

}  // namespace risk::hook
