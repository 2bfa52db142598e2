/*
 * Looks up a type and code pair in a small fixed table, giving tests a name lookup with known
 * results.
 */
#include "events/tests/test_support.h"

namespace risk::test {
const char* frameworkName(uint32_t type, uint32_t code) {
  struct Name {
    uint32_t type, code;
    const char* name;
  };
  static constexpr Name kNames[] = {{5, 37, "analysis_app"}, {5, 38, "runtime_inject"}, {5, 40, "wx_system_lib"},
                                    {5, 50, "framework_marker"}, {6, 2, "unpacker_a"}, {6, 3, "unpacker_b"},
                                    {6, 4, "unpacker_c"}};
  for (const Name& entry : kNames) {
    // Both numbers must match; a pair outside the table gives null.
    if (entry.type == type && entry.code == code) return entry.name;
  }
  return nullptr;
}

}  // namespace risk::test
