#pragma once
// Reading and rewriting the relocation slots (GOT entries) of a loaded library a page at a time:
// each page's readability is asked once, and it is opened for writing at most once.
#include <cstdint>

namespace risk::hook {

enum class SlotStatus : int { Ok = 0, Unreadable, Unwritable, Changed };

class SlotPage {
 public:
  SlotPage() = default;
  ~SlotPage() { close(); }
  SlotPage(const SlotPage&) = delete;
  SlotPage& operator=(const SlotPage&) = delete;

  // Moves on to `page`, whose protection (PROT_*) the loader left as `protection` (-1: not a
  // page of the library, never touched); the page before gets its protection back.
  void turnTo(uintptr_t page, int protection);
  uintptr_t page() const { return page_; }

  // The value of a slot of the current page, when the page can be read.
  SlotStatus read(uintptr_t slot, void*& value);
  // After a read: swaps `expected` for `replacement` in one atomic step. Changed when the slot
  // no longer held `expected`: another party wrote it meanwhile.
  SlotStatus swap(uintptr_t slot, void* expected, void* replacement);

 private:
  void close();

  enum class State { None, Unknown, Readable, Unreadable, Open, Unwritable };
  uintptr_t page_ = 0;
  int protection_ = 0;
  State state_ = State::None;
};

}  // namespace risk::hook
