#pragma once
// The pages that a pass over many libraries is about to read, asked about together: one
// question to the kernel for all of them instead of one per table and library. Each range is
// added on behalf of an owner (a library of the pass); an answer that some page cannot be read
// is then traced to the owners whose pages those are. A page found readable is not asked about
// again by a later question of the same pass.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace risk::hook {

class PageQuestion {
 public:
  explicit PageQuestion(size_t owners);

  // Every page of [start, start + size) is to be read for `owner`; an empty range adds nothing,
  // one that wraps past the end of the address space makes the owner's next answer unreadable.
  void add(size_t owner, uintptr_t start, size_t size);
  void add(size_t owner, const void* start, size_t size) {
    add(owner, reinterpret_cast<uintptr_t>(start), size);
  }

  // Asks about every page added since the last question that is not known to be readable.
  void ask();

  // Whether every page added for `owner` before the last question can be read.
  bool readable(size_t owner) const { return unreadable_[owner] == 0; }

 private:
  static constexpr size_t kEveryOwner = SIZE_MAX;

  struct Page {
    uintptr_t start;
    size_t owner;
  };

  bool known(uintptr_t page) const;
  bool pagesReadable(size_t owner) const;
  void learn(size_t owner);

  uintptr_t pageSize_;
  std::vector<Page> pages_;       // sorted by address once asked
  std::vector<uintptr_t> known_;  // sorted
  std::vector<char> wraps_;
  std::vector<char> unreadable_;
};

}  // namespace risk::hook
