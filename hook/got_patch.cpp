#include "hook/got_patch.h"

#include <sys/mman.h>

#include "hook/readable_memory.h"
#include "platform/log.h"
#include "platform/system.h"

namespace risk::hook {

SlotStatus readSlot(uintptr_t slot, void*& value) {
  if (slot % alignof(void*) != 0 ||
      !isReadable(reinterpret_cast<const void*>(slot), sizeof(void*))) {
    return SlotStatus::Unreadable;
  }
  value = __atomic_load_n(reinterpret_cast<void**>(slot), __ATOMIC_ACQUIRE);
  return SlotStatus::Ok;
}

SlotStatus writeSlot(uintptr_t slot, void* expected, void* replacement, int restoreProtection) {
  const auto pageSize = static_cast<uintptr_t>(platform::pageSize());
  void* page = reinterpret_cast<void*>(slot & ~(pageSize - 1));
  // Code sharing the page keeps running while it is open.
  if (::mprotect(page, pageSize, PROT_READ | PROT_WRITE | (restoreProtection & PROT_EXEC)) != 0) {
    return SlotStatus::Unwritable;
  }
  void* seen = expected;
  const bool swapped =
      __atomic_compare_exchange_n(reinterpret_cast<void**>(slot), &seen, replacement, false,
                                  __ATOMIC_RELEASE, __ATOMIC_RELAXED);
  if (::mprotect(page, pageSize, restoreProtection) != 0) {
    LOGW("hook: page %p stays writable", page);
  }
  return swapped ? SlotStatus::Ok : SlotStatus::Changed;
}

}  // namespace risk::hook
