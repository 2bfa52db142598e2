#include "checks/jump_targets.h"

#include <cstring>

namespace risk {
namespace {

template <typename T>
T load(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

int64_t signExtend(uint64_t value, int bits) {
  const uint64_t sign = uint64_t{1} << (bits - 1);
  return static_cast<int64_t>((value ^ sign) - sign);
}

// movabs REG, imm64 followed by jmp REG (REX.W B8+r, then FF E0+r, with REX.B 41 for r8-r15).
bool movabsJump(const uint8_t* code, size_t size, uintptr_t& target) {
  if (size < 12 || (code[0] != 0x48 && code[0] != 0x49) || code[1] < 0xb8 || code[1] > 0xbf) return false;
  const bool high = code[0] == 0x49;
  const uint8_t reg = static_cast<uint8_t>(code[1] - 0xb8);
  const uint8_t* jump = code + 10;
  if (high) {
    if (size < 13 || jump[0] != 0x41) return false;
    ++jump;
  }
  if (jump[0] != 0xff || jump[1] != 0xe0 + reg) return false;
  target = static_cast<uintptr_t>(load<uint64_t>(code + 2));
  return true;
}

bool pushReturn(const uint8_t* code, size_t size, uintptr_t& target) {
  if (size < 6 || code[0] != 0x68) return false;
  const uint32_t low = load<uint32_t>(code + 1);
  if (code[5] == 0xc3) {
    target = static_cast<uintptr_t>(signExtend(low, 32));
    return true;
  }
  // mov dword [rsp+4], imm32: the high half.
  if (size < 14 || std::memcmp(code + 5, "\xc7\x44\x24\x04", 4) != 0 || code[13] != 0xc3) return false;
  target = static_cast<uintptr_t>((uint64_t{load<uint32_t>(code + 9)} << 32) | low);
  return true;
}

bool isBranchRegister(uint32_t word, uint32_t reg) { return (word & 0xfffffc1fu) == 0xd61f0000u && ((word >> 5) & 31) == reg; }

}  // namespace

bool x86_64JumpTarget(const uint8_t* code, size_t size, uintptr_t address, WordReader read, uintptr_t& target) {
  if (size >= 4 && std::memcmp(code, "\xf3\x0f\x1e\xfa", 4) == 0) {  // endbr64
    code += 4;
    size -= 4;
    address += 4;
  }
  if (size >= 5 && code[0] == 0xe9) {
    target = address + 5 + static_cast<uintptr_t>(signExtend(load<uint32_t>(code + 1), 32));
    return true;
  }
  if (size >= 2 && code[0] == 0xeb) {
    target = address + 2 + static_cast<uintptr_t>(signExtend(code[1], 8));
    return true;
  }
  if (size >= 6 && code[0] == 0xff && code[1] == 0x25) {
    const uintptr_t slot = address + 6 + static_cast<uintptr_t>(signExtend(load<uint32_t>(code + 2), 32));
    uint64_t value = 0;
    if (read == nullptr || !read(slot, value)) return false;
    target = static_cast<uintptr_t>(value);
    return true;
  }
  return movabsJump(code, size, target) || pushReturn(code, size, target);
}

bool arm64JumpTarget(const uint8_t* code, size_t size, uintptr_t address, WordReader read, uintptr_t& target) {
  if (size < 4) return false;
  uint32_t first = load<uint32_t>(code);
  if (first == 0xd503245fu || first == 0xd503233fu) {  // bti c, paciasp
    code += 4;
    size -= 4;
    address += 4;
    if (size < 4) return false;
    first = load<uint32_t>(code);
  }
  if ((first & 0xfc000000u) == 0x14000000u) {  // b
    target = address + static_cast<uintptr_t>(signExtend(first & 0x3ffffffu, 26) * 4);
    return true;
  }
  if (size < 8) return false;
  const uint32_t second = load<uint32_t>(code + 4);
  const uint32_t reg = first & 31;
  if ((first & 0xff000000u) == 0x58000000u && isBranchRegister(second, reg)) {  // ldr Xn, literal; br Xn
    const uintptr_t slot = address + static_cast<uintptr_t>(signExtend((first >> 5) & 0x7ffffu, 19) * 4);
    uint64_t value = 0;
    if (slot >= address && slot + 8 <= address + size) {
      value = load<uint64_t>(code + (slot - address));
    } else if (read == nullptr || !read(slot, value)) {
      return false;
    }
    target = static_cast<uintptr_t>(value);
    return true;
  }
  if ((first & 0x9f000000u) == 0x90000000u) {  // adrp Xn
    const uint64_t immediate = (((first >> 5) & 0x7ffffu) << 2) | ((first >> 29) & 3);
    uintptr_t page = (address & ~uintptr_t{0xfff}) + static_cast<uintptr_t>(signExtend(immediate, 21) * 4096);
    if (isBranchRegister(second, reg)) {
      target = page;
      return true;
    }
    // add Xn, Xn, #imm12 (optionally shifted by 12), then br Xn.
    const bool add = (second & 0xff800000u) == 0x91000000u && (second & 31) == reg && ((second >> 5) & 31) == reg;
    if (!add || size < 12 || !isBranchRegister(load<uint32_t>(code + 8), reg)) return false;
    const uintptr_t offset = (second >> 10) & 0xfffu;
    page += (second & (1u << 22)) != 0 ? offset << 12 : offset;
    target = page;
    return true;
  }
  return false;
}

bool nativeJumpTarget(const uint8_t* code, size_t size, uintptr_t address, WordReader read, uintptr_t& target) {
#if defined(__aarch64__)
  return arm64JumpTarget(code, size, address, read, target);
#else
  return x86_64JumpTarget(code, size, address, read, target);
#endif
}

}  // namespace risk
