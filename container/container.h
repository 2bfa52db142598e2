#pragma once
// The payload container: a single-entry in-memory zip archive around every server payload.
#include <cstdint>

#include "common/types.h"

namespace risk {

// Largest entry size unpackContainer accepts; an entry claiming more unpacks to nothing.
constexpr uint64_t kMaxContainerEntrySize = 32ull * 1024 * 1024;

// The archive holding `data` as its entry "data"; empty when the archive could not be made.
// Packing the same data twice gives the same bytes.
ByteString packContainer(const ByteString& data);

// The content of the entry "data" of `archive`; empty on any failure.
ByteString unpackContainer(const ByteString& archive);

}  // namespace risk
