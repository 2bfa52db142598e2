#pragma once
// Android's packed relocation table (DT_ANDROID_RELA, magic "APS2"): signed LEB128 numbers, the
// relocations in groups that may share their offset step, their type-and-symbol word or their
// addend. Some Android libraries keep their global-data relocations only in this form.
#include <link.h>

#include <cstddef>
#include <cstdint>

namespace risk::hook {

class PackedRelocations {
 public:
  PackedRelocations(const uint8_t* data, size_t size);

  // The next relocation; false at the end of the table or where it stops making sense.
  bool next(ElfW(Rela)& relocation);
  // True when the table ended before its announced count (or had no magic).
  bool malformed() const { return malformed_; }

 private:
  bool readNumber(int64_t& value);
  bool startGroup();
  bool fail();

  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
  uint64_t remaining_ = 0;
  uint64_t groupRemaining_ = 0;
  uint64_t groupFlags_ = 0;
  int64_t groupOffsetStep_ = 0;
  ElfW(Rela) current_{};
  bool malformed_ = false;
};

}  // namespace risk::hook
