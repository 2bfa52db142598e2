#pragma once
// What differs between the two machines the layer runs on: the relocation types that bind an
// imported symbol, and the barrier that orders a slot's load before later loads.
#include <elf.h>

#include <cstdint>

namespace risk::hook {

#if defined(__aarch64__)
constexpr uint32_t kJumpSlotRelocation = R_AARCH64_JUMP_SLOT;
constexpr uint32_t kGlobalDataRelocation = R_AARCH64_GLOB_DAT;
#elif defined(__x86_64__)
constexpr uint32_t kJumpSlotRelocation = R_X86_64_JUMP_SLOT;
constexpr uint32_t kGlobalDataRelocation = R_X86_64_GLOB_DAT;
#else
#error "the hook layer knows the relocations of arm64 and x86-64 only"
#endif

// A caller reached a replacement through a slot it loaded without acquire semantics; this orders
// that load before the loads of the replacement's bookkeeping. x86-64 keeps loads in order.
inline void orderEarlierLoads() {
#if defined(__aarch64__)
  __asm__ volatile("dmb ishld" ::: "memory");
#else
  __asm__ volatile("" ::: "memory");
#endif
}

}  // namespace risk::hook
