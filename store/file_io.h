#pragma once
// File input and output of the store: bounded reads, parent directories, atomic replacement.
#include <cstddef>
#include <string>

#include "common/types.h"

namespace risk {

// Reads in 1024-byte chunks until end of file or until `limit` bytes or more are held.
// A file that cannot be opened reads as empty.
ByteString readFileBounded(const std::string& path, size_t limit);

// Creates (mode 0755) every directory `base`/<part of `relativePath` before each "/">.
// Existing directories are fine; false when one could not be made.
bool createDirectoriesAlong(const std::string& base, const std::string& relativePath);

// Writes `content` to a new file beside `path`, forces it to storage and renames it over
// `path`, so a reader (or a process killed half-way) sees either the old file or the new one.
// The first replacement of a path in a process also removes what killed writers left beside it.
bool replaceFileAtomically(const std::string& path, const ByteString& content);

}  // namespace risk
