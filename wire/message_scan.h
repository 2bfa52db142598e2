#pragma once
// A walk over the top level of an encoded message before protobuf-c sees it.
#include <cstddef>
#include <cstdint>

namespace risk {

// True when `data` is a sequence of well-formed fields: tags that fit 32 bits with a non-zero
// field number, varints of at most 10 bytes, fixed fields and length-delimited fields that
// end inside the buffer, and no groups. protobuf-c 1.4.1 shifts into the sign bit while
// reading an over-long 5-byte tag; this rejects such input first.
bool isWellFormedMessage(const uint8_t* data, size_t size);

}  // namespace risk
