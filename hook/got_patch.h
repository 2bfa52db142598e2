#pragma once
// Reading and rewriting the relocation slots (GOT entries) that share one page of a loaded
// library: the page's readability is asked once, and it is opened for writing at most once.
#include <cstdint>

namespace risk::hook {

enum class SlotStatus : int { Ok = 0, Unreadable, Unwritable, Changed };

class SlotPage {
 public:
  // `protection` (PROT_*) is what the page gets back once the slots are written.
  SlotPage(uintptr_t page, int protection);
  ~SlotPage();
  SlotPage(const SlotPage&) = delete;
  SlotPage& operator=(const SlotPage&) = delete;

  // The value of a slot of this page, when the page can be read.
  SlotStatus read(uintptr_t slot, void*& value);
  // Swaps `expected` for `replacement` in one atomic step. Changed when the slot no longer held
  // `expected`: another party wrote it meanwhile.
  SlotStatus swap(uintptr_t slot, void* expected, void* replacement);

 private:
  uintptr_t page_;
  int protection_;
  enum class State { Unknown, Readable, Unreadable, Open, Unwritable } state_ = State::Unknown;
};

}  // namespace risk::hook
