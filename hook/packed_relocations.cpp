#include "hook/packed_relocations.h"

#include <cstring>

namespace risk::hook {
namespace {

constexpr uint64_t kGroupedByInfo = 1;
constexpr uint64_t kGroupedByOffsetStep = 2;
constexpr uint64_t kGroupedByAddend = 4;
constexpr uint64_t kGroupHasAddend = 8;
constexpr size_t kMaxNumberBytes = 10;

// Addends are deltas; a hostile table must not overflow a signed sum.
ElfW(Sxword) addWrapping(ElfW(Sxword) value, int64_t delta) {
  return static_cast<ElfW(Sxword)>(static_cast<uint64_t>(value) + static_cast<uint64_t>(delta));
}

}  // namespace

PackedRelocations::PackedRelocations(const uint8_t* data, size_t size) : data_(data), size_(size) {
  int64_t count = 0, firstOffset = 0;
  if (data == nullptr || size < 4 || std::memcmp(data, "APS2", 4) != 0) {
    fail();
    return;
  }
  offset_ = 4;
  if (!readNumber(count) || count < 0 || !readNumber(firstOffset)) {
    fail();
    return;
  }
  remaining_ = static_cast<uint64_t>(count);
  current_.r_offset = static_cast<ElfW(Addr)>(firstOffset);
}

bool PackedRelocations::fail() {
  malformed_ = true;
  remaining_ = 0;
  return false;
}

bool PackedRelocations::readNumber(int64_t& value) {
  uint64_t result = 0;
  unsigned shift = 0;
  uint8_t byte = 0;
  for (size_t used = 0;; ++used) {
    if (used == kMaxNumberBytes || offset_ >= size_) return false;
    byte = data_[offset_++];
    result |= static_cast<uint64_t>(byte & 0x7f) << shift;
    shift += 7;
    if ((byte & 0x80) == 0) break;
  }
  if (shift < 64 && (byte & 0x40) != 0) result |= ~uint64_t{0} << shift;
  value = static_cast<int64_t>(result);
  return true;
}

bool PackedRelocations::startGroup() {
  int64_t size = 0, flags = 0, number = 0;
  if (!readNumber(size) || size <= 0 || static_cast<uint64_t>(size) > remaining_) return false;
  if (!readNumber(flags)) return false;
  groupRemaining_ = static_cast<uint64_t>(size);
  groupFlags_ = static_cast<uint64_t>(flags);
  if ((groupFlags_ & kGroupedByOffsetStep) != 0 && !readNumber(groupOffsetStep_)) return false;
  if ((groupFlags_ & kGroupedByInfo) != 0) {
    if (!readNumber(number)) return false;
    current_.r_info = static_cast<ElfW(Xword)>(number);
  }
  if ((groupFlags_ & kGroupHasAddend) == 0) {
    current_.r_addend = 0;
  } else if ((groupFlags_ & kGroupedByAddend) != 0) {
    if (!readNumber(number)) return false;
    current_.r_addend = addWrapping(current_.r_addend, number);
  }
  return true;
}

bool PackedRelocations::next(ElfW(Rela)& relocation) {
  if (remaining_ == 0) return false;
  if (groupRemaining_ == 0 && !startGroup()) return fail();
  int64_t number = 0;
  if ((groupFlags_ & kGroupedByOffsetStep) != 0) {
    current_.r_offset += static_cast<ElfW(Addr)>(groupOffsetStep_);
  } else {
    if (!readNumber(number)) return fail();
    current_.r_offset += static_cast<ElfW(Addr)>(number);
  }
  if ((groupFlags_ & kGroupedByInfo) == 0) {
    if (!readNumber(number)) return fail();
    current_.r_info = static_cast<ElfW(Xword)>(number);
  }
  if ((groupFlags_ & kGroupHasAddend) != 0 && (groupFlags_ & kGroupedByAddend) == 0) {
    if (!readNumber(number)) return fail();
    current_.r_addend = addWrapping(current_.r_addend, number);
  }
  --groupRemaining_;
  --remaining_;
  relocation = current_;
  return true;
}

}  // namespace risk::hook
