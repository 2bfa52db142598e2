#pragma once
// The pages that a pass over many libraries is about to read, asked about together: one
// question to the kernel for all of them instead of one per table and library. Each range is
// added on behalf of an owner (a library of the pass); an answer that some page cannot be read
// is then traced to the owners whose pages those are.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace risk::hook {

class PageQuestion {
 public:
  explicit PageQuestion(size_t owners) : unreadable_(owners, false) {}

  // Every page of [start, start + size) is to be read for `owner`; an empty range adds nothing,
  // one that wraps past the end of the address space makes the owner's answer unreadable.
  void add(size_t owner, uintptr_t start, size_t size);
  void add(size_t owner, const void* start, size_t size) {
    add(owner, reinterpret_cast<uintptr_t>(start), size);
  }

  // Asks about every page added since the last question, each page once.
  void ask();

  // After ask(): whether every page added for `owner` could be read.
  bool readable(size_t owner) const { return !unreadable_[owner]; }

 private:
  struct Page {
    uintptr_t start;
    size_t owner;
  };

  bool pagesReadable(std::vector<Page>::const_iterator first,
                     std::vector<Page>::const_iterator last) const;

  std::vector<Page> pages_;
  std::vector<bool> unreadable_;
};

}  // namespace risk::hook
