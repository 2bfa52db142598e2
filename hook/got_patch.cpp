/*
 * Takes one page at a time through a small state machine, so that a relocation slot can be read
 * and then atomically replaced. turnTo selects a page, the first read settles whether it is
 * readable, and swap opens it only after such a read. Moving on or destroying the object restores
 * the protection of a page that was opened.
 */
#include "hook/got_patch.h"

#include <sys/mman.h>

#include "hook/readable_memory.h"
#include "platform/log.h"
#include "platform/system.h"

namespace risk::hook {
namespace {

size_t pageSize() { return static_cast<size_t>(platform::pageSize()); }

}  // namespace

void SlotPage::close() {
  if (state_ == State::Open &&
      ::mprotect(reinterpret_cast<void*>(page_), pageSize(), protection_) != 0) {
    LOGW("hook: page %p stays writable", reinterpret_cast<void*>(page_));
  }
  state_ = State::None;
}

void SlotPage::turnTo(uintptr_t page, int protection) {
  close();
  page_ = page;
  protection_ = protection;
  state_ = protection < 0 ? State::Unreadable : State::Unknown;  // outside the library: untouched
}

SlotStatus SlotPage::read(uintptr_t slot, void*& value) {
  if (state_ == State::Unknown) {
    state_ = isReadable(reinterpret_cast<const void*>(page_), pageSize()) ? State::Readable
                                                                          : State::Unreadable;
  }
  // With page 0x7000 and 4 KiB pages, slot 0x8000 gives 0x1000 and is refused; a slot below the
  // page wraps to a huge value and is refused too.
  if (state_ == State::None || state_ == State::Unreadable || slot % alignof(void*) != 0 ||
      slot - page_ >= pageSize()) {
    return SlotStatus::Unreadable;
  }
  value = __atomic_load_n(reinterpret_cast<void**>(slot), __ATOMIC_ACQUIRE);
  return SlotStatus::Ok;
}

SlotStatus SlotPage::swap(uintptr_t slot, void* expected, void* replacement) {
  if (state_ == State::Readable) {
    // Code sharing the page keeps running while it is open.
    const int writable = PROT_READ | PROT_WRITE | (protection_ & PROT_EXEC);
    // Either outcome lasts until the next turnTo, so further slots of this page cost no second
    // mprotect.
    state_ = ::mprotect(reinterpret_cast<void*>(page_), pageSize(), writable) == 0
                 ? State::Open
                 : State::Unwritable;
  }
  if (state_ != State::Open) return SlotStatus::Unwritable;
  void* seen = expected;
  const bool swapped =
      __atomic_compare_exchange_n(reinterpret_cast<void**>(slot), &seen, replacement, false,
                                  __ATOMIC_RELEASE, __ATOMIC_RELAXED);
  return swapped ? SlotStatus::Ok : SlotStatus::Changed;
}

}  // namespace risk::hook
