/*
 * Walks the top-level fields of an encoded protobuf message without storing their contents. For
 * each field the scan reads the tag, checks the limits and skips the value, moving one shared
 * offset forward. `accepted` turns true only when the offset reaches the end, so an early return
 * means refusal.
 */
#include "wire/message_scan.h"

namespace risk {
namespace {

constexpr size_t kMaxVarintBytes = 10;
constexpr size_t kMaxTagBytes = 5;

enum WireType : uint32_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

// Reads a varint of at most `maxBytes` bytes; false when it is cut short or longer.
bool readVarint(const uint8_t* data, size_t size, size_t& offset, size_t maxBytes,
                uint64_t& value) {
  value = 0;
  for (size_t i = 0; i < maxBytes; ++i) {
    if (offset >= size) return false;
    const uint8_t byte = data[offset++];
    // The lowest seven bits come first: AC 02 gives 0x2C + (2 << 7) = 300. In a tenth byte, bits
    // beyond the 64th fall away.
    value |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

bool skipField(const uint8_t* data, size_t size, size_t& offset, uint32_t wireType) {
  uint64_t value = 0;
  switch (wireType) {
    case kVarint:
      return readVarint(data, size, offset, kMaxVarintBytes, value);
    case kFixed64:
      if (size - offset < 8) return false;
      offset += 8;
      return true;
    case kFixed32:
      if (size - offset < 4) return false;
      offset += 4;
      return true;
    case kLengthDelimited:
      if (!readVarint(data, size, offset, kMaxVarintBytes, value)) return false;
      // Compared with what is left rather than added to `offset`, since a length near 2^64 would
      // wrap the sum.
      if (value > size - offset) return false;
      offset += static_cast<size_t>(value);
      return true;
    default:
      return false;  // groups and the reserved wire types
  }
}

}  // namespace

MessageScan scanMessage(const uint8_t* data, size_t size, const FieldLimits& limits) {
  MessageScan scan;
  if (size > 0 && data == nullptr) return scan;
  size_t offset = 0;
  while (offset < size) {
    uint64_t tag = 0;
    if (!readVarint(data, size, offset, kMaxTagBytes, tag)) return scan;
    // Five bytes can hold 35 bits, so a tag that was read in full may still exceed 32.
    if (tag > UINT32_MAX || (tag >> 3) == 0) return scan;
    if (++scan.fields > limits.maxFields) return scan;
    if ((tag >> 3) > limits.highestKnownField && ++scan.unknownFields > limits.maxUnknownFields) {
      return scan;
    }
    if (!skipField(data, size, offset, static_cast<uint32_t>(tag & 7))) return scan;
  }
  scan.accepted = true;
  return scan;
}

bool isWellFormedMessage(const uint8_t* data, size_t size) {
  constexpr FieldLimits kUnlimited{UINT32_MAX, SIZE_MAX, SIZE_MAX};
  return scanMessage(data, size, kUnlimited).accepted;
}

}  // namespace risk
