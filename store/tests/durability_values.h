#pragma once
// Names and values that the durability test and its writer process agree on.
#include <string>

namespace risk::testing {

constexpr const char* kDurabilityPackage = "com.example.durable";

inline std::string durabilityName(long index) { return "name" + std::to_string(index); }

// Long enough that a document spans several disk writes.
inline std::string durabilityValue(long round) {
  return "round" + std::to_string(round) + "-" + std::string(300, static_cast<char>('a' + round % 26));
}

}  // namespace risk::testing
