// Material of the unpacking-tool family (type 6, codes 2 to 4).
#include "checks/code_names.h"
#include "events/risk_event.h"

namespace risk {
namespace {

constexpr ShortName kNames[] = {
    {EVENT_DUMP, 2, "unpacker_a"},
    {EVENT_DUMP, 3, "unpacker_b"},
    {EVENT_DUMP, 4, "unpacker_c"},
};

}  // namespace

ShortNameTable unpackingToolNames() { return {kNames, sizeof kNames / sizeof kNames[0]}; }

}  // namespace risk
