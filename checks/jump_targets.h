#pragma once
// Where the first instructions of a patched function jump to, for the two machines the library
// runs on. Each decoder knows the jumps that inline-hook kits write at a function's entry; false
// when the bytes begin with none of them.
#include <cstddef>
#include <cstdint>

namespace risk {

// Reads the 8-byte word at `address` of this process (an indirect jump's pointer); false when it
// cannot be read.
using WordReader = bool (*)(uintptr_t address, uint64_t& value);

// jmp rel32/rel8, jmp [rip+disp32], movabs REG + jmp REG, push imm32 (+ mov [rsp+4]) + ret; an
// endbr64 before them is skipped.
bool x86_64JumpTarget(const uint8_t* code, size_t size, uintptr_t address, WordReader read, uintptr_t& target);

// b imm26, ldr Xn literal + br Xn, adrp Xn (+ add Xn) + br Xn; a leading bti c or paciasp is
// skipped.
bool arm64JumpTarget(const uint8_t* code, size_t size, uintptr_t address, WordReader read, uintptr_t& target);

// The decoder of the machine this build runs on.
bool nativeJumpTarget(const uint8_t* code, size_t size, uintptr_t address, WordReader read, uintptr_t& target);

}  // namespace risk
