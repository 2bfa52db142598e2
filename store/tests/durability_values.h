#pragma once
// Names and values that the durability test and its writer process agree on. Each round
// writes a pair, as the token flow does: a value and its time, in one putEntries.
#include <string>

namespace risk::testing {

constexpr const char* kDurabilityPackage = "com.example.durable";

inline std::string durabilityName(long index) { return "name" + std::to_string(index); }
inline std::string durabilityTimeName(long index) { return durabilityName(index) + "-time"; }

// Long enough that a document spans several disk writes.
inline std::string durabilityValue(long round) {
  return "round" + std::to_string(round) + "-" + std::string(300, static_cast<char>('a' + round % 26));
}
inline std::string durabilityTime(long round) { return std::to_string(1000000000 + round); }

// What the process tests' writers store under a name.
inline std::string fillValue(const std::string& name) { return name + "@filled"; }

}  // namespace risk::testing
