#include "hook/page_question.h"

#include <algorithm>

#include "hook/readable_memory.h"
#include "platform/system.h"

namespace risk::hook {

PageQuestion::PageQuestion(size_t owners)
    : pageSize_(static_cast<uintptr_t>(platform::pageSize())), wraps_(owners, 0), unreadable_(owners, 0) {}

bool PageQuestion::known(uintptr_t page) const { return std::binary_search(known_.begin(), known_.end(), page); }

void PageQuestion::add(size_t owner, uintptr_t start, size_t size) {
  if (size == 0) return;
  if (start > UINTPTR_MAX - size) {
    wraps_[owner] = 1;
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

// The owner's pages (or everyone's) as runs of adjacent ones, each run one range of the
// question (the kernel is asked one byte per page of it).
bool PageQuestion::pagesReadable(size_t owner) const {
  std::vector<MemoryRange> runs;
  for (const Page& page : pages_) {
    if (owner != kEveryOwner && page.owner != owner) continue;
    if (!runs.empty() && page.start <= runs.back().start + runs.back().size) {
      MemoryRange& run = runs.back();
      if (page.start == run.start + run.size) run.size += pageSize_;  // else the same page again
      continue;
    }
    runs.push_back({page.start, pageSize_});
  }
  return areReadable(runs.data(), runs.size());
}

// Both lists are sorted: the owner's pages (or everyone's) are merged into the known ones.
void PageQuestion::learn(size_t owner) {
  std::vector<uintptr_t> merged;
  merged.reserve(known_.size() + pages_.size());
  const auto put = [&merged](uintptr_t page) {
    if (merged.empty() || merged.back() != page) merged.push_back(page);
  };
  size_t k = 0;
  for (const Page& page : pages_) {
    if (owner != kEveryOwner && page.owner != owner) continue;
    while (k < known_.size() && known_[k] < page.start) put(known_[k++]);
    put(page.start);
  }
  while (k < known_.size()) put(known_[k++]);
  known_.swap(merged);
}

void PageQuestion::ask() {
  unreadable_ = wraps_;
  std::fill(wraps_.begin(), wraps_.end(), 0);
  std::sort(pages_.begin(), pages_.end(), [](const Page& a, const Page& b) { return a.start < b.start; });
  if (pagesReadable(kEveryOwner)) {
    learn(kEveryOwner);
  } else {
    // Some page cannot be read: each owner's own pages tell whose it is.
    std::vector<char> asked(unreadable_.size(), 0);
    for (const Page& page : pages_) {
      if (asked[page.owner] != 0) continue;
      asked[page.owner] = 1;
      if (pagesReadable(page.owner)) {
        learn(page.owner);
      } else {
        unreadable_[page.owner] = 1;
      }
    }
  }
  pages_.clear();
}

}  // namespace risk::hook
