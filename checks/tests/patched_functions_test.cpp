// Inline hooks: the entry jumps the decoders know, a clean process, and the C library's strstr
// patched by the fixture library in a forked child.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "checks/jump_targets.h"
#include "checks/patched_functions.h"
#include "injection_test_support.h"

namespace risk {
namespace {

constexpr uintptr_t kAt = 0x7000001000;
constexpr uintptr_t kSlot = 0x7000002000;
constexpr uint64_t kSlotValue = 0x7fff12345678;

bool slotReader(uintptr_t address, uint64_t& value) {
  if (address != kSlot) return false;
  value = kSlotValue;
  return true;
}

struct JumpCase {
  const char* name;
  std::vector<uint8_t> bytes;
  bool found;
  uintptr_t target;
};

std::vector<uint8_t> words(std::initializer_list<uint32_t> list, uint64_t literal = 0, bool withLiteral = false) {
  std::vector<uint8_t> bytes;
  for (uint32_t word : list) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  for (int i = 0; withLiteral && i < 8; ++i) bytes.push_back(static_cast<uint8_t>(literal >> (8 * i)));
  return bytes;
}

TEST(JumpTargets, X86_64EntryJumps) {
  const JumpCase cases[] = {
      {"jmp rel32", {0xe9, 0xfb, 0x0f, 0x00, 0x00}, true, kAt + 5 + 0xffb},
      {"jmp rel32 backwards", {0xe9, 0xf6, 0xff, 0xff, 0xff}, true, kAt + 5 - 10},
      {"endbr64, jmp rel8", {0xf3, 0x0f, 0x1e, 0xfa, 0xeb, 0x10}, true, kAt + 4 + 2 + 0x10},
      {"jmp [rip+disp32]", {0xff, 0x25, 0xfa, 0x0f, 0x00, 0x00}, true, kSlotValue},
      {"movabs rax; jmp rax", {0x48, 0xb8, 0x78, 0x56, 0x34, 0x12, 0xff, 0x7f, 0, 0, 0xff, 0xe0}, true, kSlotValue},
      {"movabs r11; jmp r11",
       {0x49, 0xbb, 0x78, 0x56, 0x34, 0x12, 0xff, 0x7f, 0, 0, 0x41, 0xff, 0xe3}, true, kSlotValue},
      {"movabs rax; jmp rcx (not a jump to it)",
       {0x48, 0xb8, 0x78, 0x56, 0x34, 0x12, 0xff, 0x7f, 0, 0, 0xff, 0xe1}, false, 0},
      {"push imm32; ret", {0x68, 0x00, 0x10, 0x40, 0x00, 0xc3}, true, 0x401000},
      {"push; mov [rsp+4]; ret",
       {0x68, 0x78, 0x56, 0x34, 0x12, 0xc7, 0x44, 0x24, 0x04, 0xff, 0x7f, 0, 0, 0xc3}, true, kSlotValue},
      {"an ordinary prologue (push rbp; mov rbp, rsp)", {0x55, 0x48, 0x89, 0xe5}, false, 0},
      {"endbr64 alone", {0xf3, 0x0f, 0x1e, 0xfa}, false, 0},
      {"cut short", {0xe9, 0x00}, false, 0},
  };
  for (const JumpCase& c : cases) {
    uintptr_t target = 0;
    EXPECT_EQ(x86_64JumpTarget(c.bytes.data(), c.bytes.size(), kAt, &slotReader, target), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(target, c.target) << c.name;
    }
  }
}

TEST(JumpTargets, Arm64EntryJumps) {
  const JumpCase cases[] = {
      {"b +0x100", words({0x14000040u}), true, kAt + 0x100},
      {"b -8", words({0x17fffffeu}), true, kAt - 8},
      {"bti c; b +4", words({0xd503245fu, 0x14000001u}), true, kAt + 4 + 4},
      {"ldr x16, #8; br x16; literal", words({0x58000050u, 0xd61f0200u}, kSlotValue, true), true, kSlotValue},
      {"ldr x17, #8; br x17; literal", words({0x58000051u, 0xd61f0220u}, kSlotValue, true), true, kSlotValue},
      {"ldr x16 literal far away", words({0x58008010u, 0xd61f0200u}), true, kSlotValue},
      {"ldr x16; br x17 (another register)", words({0x58000050u, 0xd61f0220u}, kSlotValue, true), false, 0},
      {"adrp x16, +1 page; add x16, x16, #0x10; br x16", words({0xb0000010u, 0x91004210u, 0xd61f0200u}), true,
       kAt + 0x1000 + 0x10},
      {"adrp x17, +1 page; br x17", words({0xb0000011u, 0xd61f0220u}), true, kAt + 0x1000},
      {"an ordinary prologue (stp x29, x30; mov x29, sp)", words({0xa9bf7bfdu, 0x910003fdu}), false, 0},
  };
  for (const JumpCase& c : cases) {
    uintptr_t target = 0;
    EXPECT_EQ(arm64JumpTarget(c.bytes.data(), c.bytes.size(), kAt, &slotReader, target), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(target, c.target) << c.name;
    }
  }
}

TEST(PatchedFunctions, NoneInAPlainProcess) { EXPECT_EQ(patchedFunctions(), std::vector<std::string>{}); }

std::string patchProblems() {
  const testing::InjectionFixture fixture(CHECKS_INJECTION_FIXTURE);
  if (!fixture.loaded() || !fixture.patchStrstr()) return "the fixture did not patch strstr";
  const std::string text = "the hooked function still answers", still = "still", absent = "absent";
  if (std::strstr(text.c_str(), still.c_str()) != text.c_str() + text.find(still) ||
      std::strstr(text.c_str(), absent.c_str()) != nullptr) {
    return "strstr broken";
  }
  const std::vector<std::string> found = patchedFunctions();
  const std::string fixturePath = std::filesystem::canonical(CHECKS_INJECTION_FIXTURE).string();
  if (found.size() != 1 || found[0].rfind("strstr of /", 0) != 0 ||
      found[0].find("libc.so.6 jumps into " + fixturePath) == std::string::npos) {
    std::string seen;
    for (const std::string& item : found) seen += " [" + item + "]";
    return "found:" + seen;
  }
  return "ok";
}

TEST(PatchedFunctionsDeathTest, TheCLibrarysStrstrPatchedToJumpIntoALibrary) { EXPECT_IN_CHILD(patchProblems()); }

}  // namespace
}  // namespace risk
