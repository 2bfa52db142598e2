#pragma once
// protobuf-c stores enum fields as C enums, but an unpacked message may hold any int32 there,
// and C++ must not load or create a value outside the enumeration's range. These go by bytes.
#include <cstdint>
#include <cstring>

namespace risk {

template <typename Enum>
int32_t enumFieldValue(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(int32_t), "protobuf-c enums are int-sized");
  int32_t value = 0;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

template <typename Enum>
void setEnumField(Enum& field, int32_t value) {
  static_assert(sizeof(Enum) == sizeof(int32_t), "protobuf-c enums are int-sized");
  std::memcpy(&field, &value, sizeof value);
}

}  // namespace risk
