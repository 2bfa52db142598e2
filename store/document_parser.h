#pragma once
// Parser of store documents: standard JSON, except that the bytes of a string are taken as they
// stand. Values from Java arrive in modified UTF-8 (surrogates as 3-byte sequences, U+0000 as
// C0 80), which a strict UTF-8 parser refuses, and one such value would make the whole file
// unreadable.
#include <string>

#include "common/json.h"

namespace risk {

// False (and `out` null) on a syntax error, trailing text or nesting deeper than json::kMaxDepth.
bool parseStoreDocument(const std::string& text, json::Value& out);

}  // namespace risk
