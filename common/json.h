#pragma once
// The JSON model (nlohmann, keys kept in byte order) with a compact writer whose output
// matches the server's expectations to the byte, and a parser that refuses deep nesting.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace risk::json {

using Value = nlohmann::json;

// Deepest array/object nesting accepted by `parse`. Copying and dumping recurse, so deeper
// documents from files or the host could exhaust a thread's stack.
constexpr int kMaxDepth = 64;

// Compact form: keys in byte order, ", " between elements and members, ": " after keys,
// integers as 64-bit decimals, strings escaped as the server's reader expects.
std::string dump(const Value& value);

// Standard-mode parse; the bytes of strings are kept as they stand (texts from Java are modified
// UTF-8). Returns false (and leaves `out` null) on a syntax error, trailing text or nesting
// deeper than kMaxDepth.
bool parse(const std::string& text, Value& out);

// Appends the quoted, escaped form of `text` to `out`.
void appendQuoted(const std::string& text, std::string& out);

}  // namespace risk::json
