#pragma once
// Reading and rewriting one relocation slot (a GOT entry) of a loaded library.
#include <cstdint>

namespace risk::hook {

enum class SlotStatus : int { Ok = 0, Unreadable, Unwritable, Changed };

// The slot's value, when its page can be read.
SlotStatus readSlot(uintptr_t slot, void*& value);

// Swaps `expected` for `replacement` in one atomic step, with the page opened for writing just
// for it and given `restoreProtection` (PROT_*) again afterwards. Changed when the slot no longer
// held `expected`: another party wrote it meanwhile.
SlotStatus writeSlot(uintptr_t slot, void* expected, void* replacement, int restoreProtection);

}  // namespace risk::hook
