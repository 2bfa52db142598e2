#pragma once
// A walk over the top level of an encoded message before protobuf-c sees it.
#include <cstddef>
#include <cstdint>

namespace risk {

// What a message may carry before protobuf-c is given it. Field numbers above
// `highestKnownField` are unknown to the schema.
struct FieldLimits {
  uint32_t highestKnownField;
  size_t maxFields;         // all fields, known ones repeated included
  size_t maxUnknownFields;
};

struct MessageScan {
  bool accepted = false;  // well formed and within the limits
  size_t fields = 0;      // fields read before the walk ended
  size_t unknownFields = 0;
};

// Accepts `data` when it is a sequence of well-formed fields: tags that fit 32 bits with a
// non-zero field number, varints of at most 10 bytes, fixed fields and length-delimited fields
// that end inside the buffer, and no groups. protobuf-c 1.4.1 shifts into the sign bit while
// reading an over-long 5-byte tag; this rejects such input first. The walk stops at the first
// field past a limit, so its work is bounded by the limits and not by the size of `data`.
MessageScan scanMessage(const uint8_t* data, size_t size, const FieldLimits& limits);

// Well formed, whatever the number of fields.
bool isWellFormedMessage(const uint8_t* data, size_t size);

}  // namespace risk
