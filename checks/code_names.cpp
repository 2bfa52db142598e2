#include "checks/code_names.h"

#include <initializer_list>

namespace risk {

const char* frameworkShortName(uint32_t type, uint32_t code) {
  for (const ShortNameTable table : {hookFrameworkNames(), unpackingToolNames()}) {
    for (size_t i = 0; i < table.count; ++i) {
      if (table.entries[i].type == type && table.entries[i].code == code) return table.entries[i].name;
    }
  }
  return nullptr;
}

}  // namespace risk
