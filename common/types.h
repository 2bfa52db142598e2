#pragma once
// Types shared by every module.
#include <map>
#include <string>

namespace risk {

// Binary-safe byte string (may hold NUL bytes). Texts are UTF-8 in the same type.
using ByteString = std::string;

// Ordered text map, byte-wise key order: options, parameters, collected data.
using StringMap = std::map<std::string, std::string>;

}  // namespace risk
